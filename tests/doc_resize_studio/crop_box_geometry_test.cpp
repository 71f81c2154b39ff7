// The canvas and crop-box arithmetic of the photo and signature resizer, one case per worked example.
#include "doc_resize_studio/crop_box_geometry.hpp"

#include "tk/zoom_view.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace imaging {
// Being in the namespace of Box lets argument-dependent lookup find this operator from
// GoogleTest's printers, so a failed comparison shows [100, 0, 500, 400] and not raw bytes.
std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << "[" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << "]";
}
} // namespace imaging

namespace {

using namespace doc_resize;
using imaging::Box;
using imaging::Size;

TEST(PhotoCanvas, FitPlacesTheImageAsTheWindowShowsIt)
{
    struct Case {
        Size image, canvas;
        double zoom;
        Size display;
        tk::ViewOrigin origin;
        const char* why;
    };
    // In the first case the height limits: 570 / 2000 = 0.285, which leaves 30 of the canvas's 600
    // pixels as margin. The width 3000 × 0.285 is truncated to 854, and the origin is (1000 - 854)
    // / 2 = 73 and (600 - 570) / 2 = 15. In the third, the 400 × 250 display is larger than the
    // canvas, so the origin stops at 0 and does not become -50.
    const Case cases[] = {
        { { 3000, 2000 }, { 1000, 600 }, 0.285, { 854, 570 }, { 73, 15 }, "3000 × 0.285 is a hair under 855" },
        { { 200, 100 }, { 1000, 600 }, 2.5, { 500, 250 }, { 250, 175 }, "fitting stops at 2.5" },
        { { 800, 500 }, { 300, 200 }, 0.5, { 400, 250 }, { 0, 0 }, "never fitted into less than 400 × 250" },
        { { 1, 1 }, { 1000, 600 }, 2.5, { 2, 2 }, { 499, 299 }, "a single pixel" },
    };
    for (const auto& c : cases) {
        const double zoom = PHOTO_ZOOM_RULES.fit(c.canvas, c.image);
        EXPECT_DOUBLE_EQ(zoom, c.zoom) << c.why;
        const Size display = tk::display_size(c.image, zoom);
        EXPECT_EQ(display, c.display) << c.why;
        EXPECT_EQ(tk::centred_origin(c.canvas, display), c.origin) << c.why;
    }
    // A twentieth of a pixel would truncate to nothing, so each side is held to at least 1.
    EXPECT_EQ(tk::display_size({ 1, 1 }, 0.05), (Size { 1, 1 }));
    EXPECT_DOUBLE_EQ(PHOTO_ZOOM_RULES.clamp(10), 4.0);
    EXPECT_DOUBLE_EQ(PHOTO_ZOOM_RULES.clamp(0.001), 0.05);
    // Wheel steps are clamped as well: a notch at either end of the range stops at 4.0 or 0.05.
    EXPECT_DOUBLE_EQ(PHOTO_ZOOM_RULES.wheel(3.9, 120), 4.0);
    EXPECT_DOUBLE_EQ(PHOTO_ZOOM_RULES.wheel(0.05, -120), 0.05);
}

TEST(PhotoCropBox, ResetGivesTheLargestCentredBoxOfTheOutput)
{
    struct Case {
        Size image;
        std::optional<std::pair<double, double>> output;
        Box box;
    };
    // The box takes the full image along one axis and is centred along the other. For 413 × 531 on
    // 3000 × 4000 the height is 3000 × 531 / 413 = 3857, the top is (4000 - 3857) / 2 = 71.5, cut
    // to 71, and the bottom is 71 + 3857 = 3928. An absent output size, or one with a zero side,
    // gives the whole image.
    const Case cases[] = {
        { { 600, 400 }, std::pair { 600.0, 600.0 }, { 100, 0, 500, 400 } },
        { { 400, 600 }, std::pair { 600.0, 600.0 }, { 0, 100, 400, 500 } },
        { { 3000, 4000 }, std::pair { 413.0, 531.0 }, { 0, 71, 3000, 3928 } },
        { { 4000, 3000 }, std::pair { 413.0, 531.0 }, { 833, 0, 3166, 3000 } },
        { { 601, 400 }, std::pair { 1.0, 1.0 }, { 100, 0, 500, 400 } }, // the odd pixel goes right
        { { 600, 400 }, std::nullopt, { 0, 0, 600, 400 } },
        { { 600, 400 }, std::pair { 0.0, 600.0 }, { 0, 0, 600, 400 } },
        { { 1000, 100 }, std::pair { 1.0, 1000.0 }, { 499, 0, 500, 100 } }, // one pixel wide, never none
    };
    for (const auto& c : cases)
        EXPECT_EQ(reset_box(c.image, c.output), c.box) << c.image.width << " × " << c.image.height;
}

// The reach is 12 / zoom image pixels, held between 6 and 120, and is measured along each axis
// separately. A point out of reach of the handles is a Move inside the box and no hit outside it.
TEST(PhotoCropBox, HitTestReachesTwelveCanvasPixels)
{
    const Box box { 100, 100, 300, 300 };
    struct Case {
        ImagePoint at;
        double zoom;
        std::optional<DragMode> hit;
        const char* why;
    };
    // Handles overlap at low zoom, so their order decides. At zoom 0.1 the point (220, 220) is
    // within 120 of NW, of N at (200, 100) and of SE, and NW wins. At zoom 0.05 the point (221,
    // 100) is 121 from NW, just too far, and N wins although NE is also in reach.
    const Case cases[] = {
        { { 112, 112 }, 1, DragMode::NW, "12 px along both axes still reaches" },
        { { 112.5, 100 }, 1, DragMode::Move, "12.5 px does not: inside the box" },
        { { 87.5, 100 }, 1, std::nullopt, "12.5 px outside the corner" },
        { { 200, 88 }, 1, DragMode::N, "just outside the top edge's midpoint" },
        { { 300, 200 }, 1, DragMode::E, "" },
        { { 200, 300 }, 1, DragMode::S, "" },
        { { 100, 300 }, 1, DragMode::SW, "" },
        { { 100, 150 }, 1, DragMode::Move, "on the edge away from the handles" },
        { { 106, 106 }, 2, DragMode::NW, "zoom 2: 6 image pixels" },
        { { 107, 107 }, 2, DragMode::Move, "" },
        { { 106, 106 }, 4, DragMode::NW, "never under 6 image pixels" },
        { { 220, 220 }, 0.1, DragMode::NW, "zoom 0.1: 120 image pixels" },
        { { 220, 220 }, 0.05, DragMode::NW, "the reach stops at 120" },
        { { 221, 100 }, 0.05, DragMode::N, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hit_test(box, c.at, c.zoom), c.hit) << c.at.x << "," << c.at.y << " zoom " << c.zoom << " " << c.why;
    // On a box 10 px wide the corner comes before the midpoint.
    EXPECT_EQ(hit_test({ 100, 100, 110, 300 }, { 105, 100 }, 1), DragMode::NW);
    // Midpoints keep their half pixels: (10 + 111) / 2 = 60.5 and (20 + 221) / 2 = 120.5.
    const auto handles = handle_positions({ 10, 20, 111, 221 });
    EXPECT_EQ(handles[1].mode, DragMode::N);
    EXPECT_DOUBLE_EQ(handles[1].at.x, 60.5);
    EXPECT_DOUBLE_EQ(handles[7].at.y, 120.5);
}

// The ratio is width over height. The side that is too long for it shrinks and the other stays, so
// the result never leaves the original box.
TEST(PhotoCropBox, SnapChangesOneAxisAboutItsCentre)
{
    struct Case {
        Box box;
        double ratio;
        Box snapped;
    };
    // A 300 × 200 box at ratio 1 is too wide: its width becomes 200 about the centre 150, giving
    // 50 to 250. A 50 × 600 box at 0.5 is too tall: its height becomes 50 / 0.5 = 100 about the
    // centre 300, giving 250 to 350.
    const Case cases[] = {
        { { 0, 0, 300, 200 }, 1, { 50, 0, 250, 200 } },
        { { 100, 50, 300, 450 }, 1, { 100, 150, 300, 350 } },
        { { 0, 0, 600, 100 }, 1, { 250, 0, 350, 100 } },
        { { 0, 0, 400, 400 }, 0.001, { 200, 0, 201, 400 } }, // the new side stays at least 1 px
        { { 550, 0, 600, 600 }, 0.5, { 550, 250, 600, 350 } },
        { { 0, 0, 101, 100 }, 1, { 0, 0, 100, 100 } }, // one pixel narrower, still from the left edge
    };
    for (const auto& c : cases)
        EXPECT_EQ(snap_to_ratio(c.box, c.ratio, { 600, 600 }), c.snapped) << c.box;
}

TEST(PhotoCropBox, DragSteps)
{
    // A 600 × 400 image with the box [100, 0, 500, 400] and ratio 1 unless a case says otherwise.
    struct Case {
        Box box;
        DragMode mode;
        // The pointer's movement in image pixels, applied to the box given in the same case.
        double dx, dy;
        // Width over height. Without it the side across the drag keeps its length.
        std::optional<double> ratio;
        Box expected;
        const char* why;
    };
    const Box start { 100, 0, 500, 400 };
    const Box small { 100, 50, 300, 250 };
    // A side handle leaves the opposite edge fixed and resizes the other axis to the ratio. A
    // corner compares the new shape with the ratio: NW by -30, -10 makes 230 × 210, wider than 1,
    // so the height becomes 230 and the top 250 - 230 = 20. The border outranks the ratio: E by 60
    // makes the width 460, but the height stays at the image's 400. Moves truncate the new
    // position, so 99.75 becomes 99 while 100.25 stays 100.
    const Case cases[] = {
        { start, DragMode::Move, 150, 0, 1.0, { 200, 0, 600, 400 }, "slides to the border" },
        { { 200, 0, 600, 400 }, DragMode::Move, 50, -30, 1.0, { 200, 0, 600, 400 }, "and stops there" },
        { { 100, 0, 300, 200 }, DragMode::Move, 10.6, 0, 1.0, { 110, 0, 310, 200 }, "truncated" },
        { start, DragMode::E, -50, 0, 1.0, { 100, 0, 450, 350 }, "the bottom follows" },
        { start, DragMode::W, 50, 0, 1.0, { 150, 50, 500, 400 }, "the top follows" },
        { start, DragMode::S, 0, -100, 1.0, { 100, 0, 400, 300 }, "the right follows" },
        { start, DragMode::N, 0, 100, 1.0, { 200, 100, 500, 400 }, "the left follows" },
        { start, DragMode::E, 60, 0, 1.0, { 100, 0, 560, 400 }, "the height cannot follow past the border" },
        { start, DragMode::E, -450, 0, 1.0, { 100, 0, 120, 20 }, "20 px least side" },
        { start, DragMode::E, -450, 0, std::nullopt, { 100, 0, 120, 400 }, "without a ratio" },
        { small, DragMode::NW, -30, -10, 1.0, { 70, 20, 300, 250 }, "wider: the width decides, the top moves" },
        { small, DragMode::SE, 10, 50, 1.0, { 100, 50, 350, 300 }, "taller: the height decides" },
        { small, DragMode::SE, 20, 20, 1.0, { 100, 50, 320, 270 }, "exactly at the ratio: the height decides" },
        { start, DragMode::SE, 40, -100, 1.0, { 100, 0, 540, 400 }, "cut at the bottom border" },
        { { 100, 0, 150, 100 }, DragMode::S, 0, -55, 0.5, { 100, 0, 122, 45 }, "22.5 rounds to 22" },
        { { 100, 0, 150, 100 }, DragMode::S, 0, -70, 0.5, { 100, 0, 120, 30 }, "15 is raised to 20" },
        { { 100, 0, 150, 100 }, DragMode::Move, 0.25, 0, 1.0, { 100, 0, 150, 100 }, "a quarter pixel right stays" },
        { { 100, 0, 150, 100 }, DragMode::Move, -0.25, 0, 1.0, { 99, 0, 149, 100 }, "a quarter pixel left moves one" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(drag_step(c.box, c.mode, c.dx, c.dy, { 600, 400 }, c.ratio), c.expected) << c.why;
    // An image under the least side keeps the box inside it.
    EXPECT_EQ(drag_step({ 0, 0, 10, 10 }, DragMode::E, -5, 0, { 10, 10 }, std::nullopt), (Box { 0, 0, 10, 10 }));
}

} // namespace
