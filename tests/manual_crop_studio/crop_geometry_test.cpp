// The manual crop studio's arithmetic, case by case.
#include "imaging/geometry.hpp"
#include "manual_crop_studio/crop_geometry.hpp"
#include "pdf/document.hpp"

#include <gtest/gtest.h>

using namespace manual_crop;

// The longer side sets the scale: 3500 / 842 is about 4.157 for A4, and the result is held between
// 1 and 4.5. The 595 side comes to 2473.3 and is expected as 2474, so a part pixel counts as a
// whole one.
TEST(CropGeometry, PagesAreRenderedToAbout3500PixelsWithinTheScaleBounds)
{
    struct Case {
        double w, h;
        std::int64_t pixels_w, pixels_h;
    } cases[] = {
        { 595, 842, 2474, 3500 },  // A4
        { 200, 100, 900, 450 },    // small pages stop at 4.5
        { 5000, 3000, 5000, 3000 }, // huge pages stop at 1
        { 0, 0, 0, 0 },            // no size: 842 stands in, nothing to draw
    };
    for (const Case& c : cases) {
        pdf::PixelSize size = pdf::render_size({ c.w, c.h }, render_scale(c.w, c.h));
        EXPECT_EQ(size.width, c.pixels_w) << c.w << "x" << c.h;
        EXPECT_EQ(size.height, c.pixels_h) << c.w << "x" << c.h;
    }
    EXPECT_DOUBLE_EQ(render_scale(0, 0), 3500.0 / 842.0);
}

TEST(CropGeometry, FitLeavesAMarginNeverShrinksTheBoxBelow400AndNeverShowsAbove250Percent)
{
    // The expected zooms imply 25 pixels taken off each canvas side: 975 / 200 is 4.875, and 675 /
    // 3508 beats 875 / 2480 as the smaller ratio. The 400 floor applies after that margin, giving
    // 400 / 800 = 0.5 for the 1 x 1 canvas.
    struct Case {
        imaging::Size canvas, page;
        double zoom;
    } cases[] = {
        { { 1000, 700 }, { 200, 100 }, 2.5 },            // 4.875 held to 2.5
        { { 900, 700 }, { 2480, 3508 }, 675.0 / 3508 },   // height limits
        { { 1, 1 }, { 800, 800 }, 0.5 },                 // a canvas not yet shown counts as 400 px
        { { 900, 700 }, { 100000, 100000 }, 0.05 },       // never below 5 %
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ZOOM_RULES.fit(c.canvas, c.page), c.zoom) << c.page.width;
}

TEST(CropGeometry, ManualZoomIsHeldBetween5And400Percent)
{
    EXPECT_DOUBLE_EQ(ZOOM_RULES.clamp(4.0 * 1.18), 4.0);
    EXPECT_DOUBLE_EQ(ZOOM_RULES.clamp(0.05 * 0.85), 0.05);
    // A zoom inside the limits must come back unrounded.
    EXPECT_DOUBLE_EQ(ZOOM_RULES.clamp(1.23456), 1.23456);
    // Stepping outward from either limit stays exactly on it.
    EXPECT_DOUBLE_EQ(ZOOM_RULES.step(4.0, tk::ZoomDirection::In), 4.0);
    EXPECT_DOUBLE_EQ(ZOOM_RULES.step(0.05, tk::ZoomDirection::Out), 0.05);
}

TEST(CropGeometry, ADragGivesTheRoundedPageBoxHeldToThePage)
{
    const imaging::Size page { 2480, 3508 };
    const double zoom = 675.0 / 3508;
    // Turns canvas positions into page positions by taking off the page's top left corner, then
    // dividing by the zoom. At this zoom the page is about 477 x 675, so 211 and 12 centre it in a
    // 900 x 700 canvas.
    auto at = [&](double x, double y) { return PagePoint { (x - 211) / zoom, (y - 12) / zoom }; };
    // Corners are put in order, held to the page and rounded. For x, (250 - 211) / zoom is 202.7,
    // giving 203, and (450 - 211) / zoom is 1242.1, giving 1242. Both sides need at least 30
    // pixels; 500 of height does not make up for 29 of width.
    struct Case {
        PagePoint a, b;
        std::optional<imaging::Box> box;
        const char* why;
    } cases[] = {
        { at(450, 300), at(250, 100), imaging::Box { 203, 457, 1242, 1497 }, "bottom right to top left" },
        { at(250, 100), at(450, 300), imaging::Box { 203, 457, 1242, 1497 }, "either direction" },
        { { 2.5, 0 }, { 3.5 + 100, 100 }, imaging::Box { 2, 0, 104, 100 }, "halves to the even neighbour" },
        { { 10, 10 }, { 40, 40 }, imaging::Box { 10, 10, 40, 40 }, "30 x 30 is enough" },
        { { 10, 10 }, { 39, 510 }, std::nullopt, "29 wide is not" },
        { { 5, 5 }, { 5, 5 }, std::nullopt, "a click" },
        { { 2400, 3400 }, { 9999, 9999 }, imaging::Box { 2400, 3400, 2480, 3508 }, "stops at the page's edge" },
        { { -50, -50 }, { 100, 100 }, imaging::Box { 0, 0, 100, 100 }, "and at its top left" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(selection_box(c.a, c.b, page), c.box) << c.why;
}

TEST(CropGeometry, OnPageIncludesTheEdgesOfTheUntruncatedExtent)
{
    // At half size the 101 wide page covers 50.5 canvas pixels, so its right edge is 10 + 50.5 =
    // 60.5. Cutting the width to 50 would wrongly leave that point outside.
    const ViewMapping view { 10, 20, 0.5 };
    EXPECT_TRUE(on_page(view, { 101, 50 }, 10, 20));
    EXPECT_TRUE(on_page(view, { 101, 50 }, 60.5, 45));
    EXPECT_FALSE(on_page(view, { 101, 50 }, 60.6, 45));
    EXPECT_FALSE(on_page(view, { 101, 50 }, 9, 30));
}

TEST(CropGeometry, ZoomTextRoundsHalvesToEven)
{
    EXPECT_EQ(zoom_text(1.0), "100%");
    EXPECT_EQ(zoom_text(0.05), "5%");
    EXPECT_EQ(zoom_text(675.0 / 3508), "19%");
    // 12.5 goes down to 12 while 13.5 goes up to 14; rounding halves up would give 13 here.
    EXPECT_EQ(zoom_text(0.125), "12%");
    EXPECT_EQ(zoom_text(0.135), "14%");
}

TEST(CropGeometry, PreviewsFitTheirBoxesEnlargingToo)
{
    // The smaller of the two side ratios scales both sides. For 100 x 50 in the 450 x 160 box, 4.5
    // and 3.2 give 3.2, hence 320 x 160.
    struct Case {
        imaging::Size crop, box, shown;
    } cases[] = {
        { { 300, 300 }, RESULT_PREVIEW_BOX, { 105, 105 } },
        { { 900, 300 }, RESULT_PREVIEW_BOX, { 225, 75 } },
        { { 450, 210 }, RESULT_PREVIEW_BOX, { 225, 105 } },
        { { 100, 50 }, FINAL_PREVIEW_BOX, { 320, 160 } },
        { { 1000, 200 }, FINAL_PREVIEW_BOX, { 450, 90 } },
        { { 900, 320 }, FINAL_PREVIEW_BOX, { 450, 160 } },
        { { 160, 200 }, FINAL_PREVIEW_BOX, { 128, 160 } },
        { { 45, 320 }, FINAL_PREVIEW_BOX, { 22, 160 } },  // 22.5 to the even 22
        { { 55, 320 }, FINAL_PREVIEW_BOX, { 28, 160 } },  // 27.5 to the even 28
        { { 1, 400 }, RESULT_PREVIEW_BOX, { 1, 105 } },   // never zero wide
    };
    for (const Case& c : cases)
        EXPECT_EQ(imaging::contain_size(c.crop, c.box), c.shown) << c.crop.width << "x" << c.crop.height;
}

TEST(CropGeometry, TheEnhancerWorksOnACopyAtMost1100PixelsLong)
{
    // For 2106 x 1404 the scale 1100 / 2106 brings the long side to a hair under 1100 in floating
    // point, and dropping the fraction leaves 1099. For 5000 x 2 the short side comes to 0.44 and
    // is raised to 1.
    struct Case {
        imaging::Size photo, preview;
    } cases[] = {
        { { 1100, 900 }, { 1100, 900 } },
        { { 3000, 2000 }, { 1100, 733 } },
        { { 2106, 1404 }, { 1099, 733 } }, // whole parts taken
        { { 5000, 2 }, { 1100, 1 } },      // never 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(enhancer_preview_size(c.photo), c.preview) << c.photo.width;
    // The view loses 24 pixels on each side but does not go below 120, which is why 100 x 100
    // grows.
    EXPECT_EQ(enhancer_view_box({ 600, 500 }), (imaging::Size { 576, 476 }));
    EXPECT_EQ(enhancer_view_box({ 100, 100 }), (imaging::Size { 120, 120 }));
    EXPECT_EQ(imaging::contain_size({ 50, 50 }, enhancer_view_box({ 600, 500 })), (imaging::Size { 476, 476 }));
}

TEST(CropGeometry, WindowsAndResultBoxesShrinkToLowScreens)
{
    EXPECT_EQ(window_size_on_screen({ 1450, 880 }, { 1920, 1080 }), (imaging::Size { 1450, 880 }));
    // The screen leaves 40 pixels less in width and 80 less in height: 1366 - 40 = 1326 and 768 -
    // 80 = 688. A wanted size that already fits is kept.
    EXPECT_EQ(window_size_on_screen({ 1450, 880 }, { 1366, 768 }), (imaging::Size { 1326, 688 }));
    EXPECT_EQ(window_size_on_screen({ 1080, 720 }, { 1280, 720 }), (imaging::Size { 1080, 640 }));
    // 260 x 120 would remain here, so the 320 x 240 minimum wins, even though it is larger than
    // the screen.
    EXPECT_EQ(window_size_on_screen({ 1450, 880 }, { 300, 200 }), (imaging::Size { 320, 240 }));
    EXPECT_EQ(result_box_height(880), 160);
    EXPECT_EQ(result_box_height(688), 160);
    // 640 is the window height a 720 high screen allows, and it falls between the 90 and 160
    // limits of the box.
    EXPECT_EQ(result_box_height(640), 148);
    EXPECT_EQ(result_box_height(300), 90);
    // Only the height gives way on low windows; the width stays 450.
    EXPECT_EQ(final_preview_box(720), (imaging::Size { 450, 155 }));
    EXPECT_EQ(final_preview_box(880), (imaging::Size { 450, 160 }));
    EXPECT_EQ(final_preview_box(640), (imaging::Size { 450, 128 }));
}
