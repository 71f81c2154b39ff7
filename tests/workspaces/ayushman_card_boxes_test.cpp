// Where the Ayushman workspace cuts its card, by the page's shape, which sides it refuses, and how
// its previews and photo box come out, without a window.
#include "workspaces/ayushman_card_boxes.hpp"

#include "imaging/pixel_maps.hpp"
#include "workspaces/ayushman_module.hpp"
#include "workspaces/id_card_images.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace kestrolane;

namespace {

TEST(AyushmanCardBoxes, ThePageShapeChoosesTheBoxes)
{
    struct Case {
        double width, height; // points
        bool wide;
    };
    const Case cases[] = {
        { 165, 100, true },          // exactly 1.65
        { 90, 50, true },            // 1.8
        { 164.9, 100, false },       // just under
        { 595, 842, false },         // A4 portrait
        { 842, 595, false },         // A4 landscape, still well under 1.65
        { 1000, 1000, false },       // square
        { 500, 0, false },           // no height counts as ratio 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(&ayushman_boxes_for(c.width, c.height), c.wide ? &AYUSHMAN_WIDE_BOXES : &AYUSHMAN_PAGE_BOXES);
    }
    EXPECT_EQ(ayushman_page_ratio(500, 0), 0);
}

TEST(AyushmanCardBoxes, AnA4PageIsCutInTheBandAcrossItsTop)
{
    const imaging::Size page { 5950, 8420 }; // 595 x 842 points at scale 10
    const AyushmanBoxes& boxes = ayushman_boxes_for(595, 842);
    EXPECT_EQ(clamped_fraction_box(page, boxes.front), (imaging::Box { 267, 50, 2451, 1414 }));
    EXPECT_EQ(clamped_fraction_box(page, boxes.back), (imaging::Box { 2510, 50, 5497, 1414 }));
    // Fractions past the page are kept inside it.
    EXPECT_EQ(clamped_fraction_box({ 100, 50 }, { -0.5, -0.1, 1.5, 2.0 }), (imaging::Box { 0, 0, 100, 50 }));
}

TEST(AyushmanCardBoxes, SidesUnderTheMinimumAreRefusedFrontFirst)
{
    struct Case {
        imaging::Size page; // pixels, from a page of a tenth of that in points
        imaging::Size front, back;
        const char* failure;
    };
    const Case cases[] = {
        { { 1650, 1000 }, { 596, 520 }, { 538, 520 }, nullptr },
        { { 816, 923 }, { 300, 150 }, { 409, 150 }, nullptr }, // the front exactly at the minimum
        { { 815, 923 }, {}, {}, AYUSHMAN_FRONT_TOO_SMALL },    // 299 wide
        { { 816, 922 }, {}, {}, AYUSHMAN_FRONT_TOO_SMALL },    // 149 high
        { { 900, 500 }, {}, {}, AYUSHMAN_BACK_TOO_SMALL },     // front 325 x 260 passes, back 293 x 260
        { { 500, 500 }, {}, {}, AYUSHMAN_FRONT_TOO_SMALL },    // both too small: the front speaks
        { { 1, 1 }, {}, {}, AYUSHMAN_FRONT_TOO_SMALL },        // boxes without area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page.width) + " x " + std::to_string(c.page.height));
        imaging::Image page = imaging::new_image(c.page.width, c.page.height, imaging::Mode::RGB, { 250, 250, 250 });
        auto card = cut_ayushman_card(page, c.page.width / 10.0, c.page.height / 10.0);
        if (c.failure) {
            ASSERT_FALSE(card);
            EXPECT_EQ(card.message(), c.failure);
            continue;
        }
        ASSERT_TRUE(card) << card.message();
        EXPECT_EQ((imaging::Size { card->front.width(), card->front.height() }), c.front);
        EXPECT_EQ((imaging::Size { card->back.width(), card->back.height() }), c.back);
    }
}

TEST(AyushmanCardBoxes, TheSidesAreRgbCopiesOfTheirBoxes)
{
    // A grey page with a mark at the front's top-left pixel and one at the back's.
    imaging::Image page = imaging::new_image(1650, 1000, imaging::Mode::L, { 200, 200, 200 });
    imaging::paste(page, imaging::new_image(1, 1, imaging::Mode::L, { 10, 10, 10 }), 202, 312);
    imaging::paste(page, imaging::new_image(1, 1, imaging::Mode::L, { 90, 90, 90 }), 900, 312);
    auto card = cut_ayushman_card(page, 165, 100);
    ASSERT_TRUE(card) << card.message();
    EXPECT_EQ(card->front.mode(), imaging::Mode::RGB);
    EXPECT_EQ(card->back.mode(), imaging::Mode::RGB);
    EXPECT_EQ(*imaging::read_pixel(card->front, 0, 0), (imaging::Color { 10, 10, 10 }));
    EXPECT_EQ(*imaging::read_pixel(card->back, 0, 0), (imaging::Color { 90, 90, 90 }));
    EXPECT_EQ(*imaging::read_pixel(card->front, 1, 0), (imaging::Color { 200, 200, 200 }));
}

TEST(AyushmanCardBoxes, PreviewsAreShrunkIntoTheCanvasLessFourPixelsAndCentred)
{
    struct Case {
        imaging::Size side;
        imaging::Box shown; // where the side lands on the 360 x 225 preview
    };
    const Case cases[] = {
        { { 2184, 1364 }, { 6, 4, 353, 221 } },   // the A4 front: 347 x 217
        { { 2987, 1364 }, { 4, 32, 356, 193 } },  // the A4 back: 352 x 161
        { { 3091, 964 }, { 4, 57, 356, 167 } },   // very wide: 352 x 110
        { { 300, 150 }, { 30, 37, 330, 187 } },   // small enough already: never enlarged
    };
    const imaging::Color canvas { 15, 23, 42 }; // "#0f172a"
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side.width) + " x " + std::to_string(c.side.height));
        imaging::Image side = imaging::new_image(c.side.width, c.side.height, imaging::Mode::RGB, { 255, 255, 255 });
        auto preview = letterbox_preview(side, { 360, 225 }, 4, canvas);
        ASSERT_TRUE(preview) << preview.message();
        ASSERT_EQ(preview->width(), 360);
        ASSERT_EQ(preview->height(), 225);
        auto white = [&](int x, int y) { return imaging::read_pixel(*preview, x, y)->r > 200; };
        EXPECT_TRUE(white(c.shown.left, c.shown.top));
        EXPECT_TRUE(white(c.shown.right - 1, c.shown.bottom - 1));
        EXPECT_FALSE(white(c.shown.left - 1, c.shown.top));
        EXPECT_FALSE(white(c.shown.left, c.shown.top - 1));
        EXPECT_FALSE(white(c.shown.right, c.shown.bottom - 1));
        EXPECT_FALSE(white(c.shown.right - 1, c.shown.bottom));
    }
}

TEST(AyushmanCardBoxes, ThePhotoBoxSitsAtFixedFractionsOfTheFront)
{
    const FractionBox photo = *AYUSHMAN_WORKSPACE.fixed_photo_box;
    // 600 x 0.285 falls just under 171.
    EXPECT_EQ(fixed_photo_box({ 1000, 600 }, photo), (imaging::Box { 28, 170, 190, 393 }));
    EXPECT_EQ(fixed_photo_box({ 5, 5 }, photo), (imaging::Box { 0, 1, 2, 3 }));
}

} // namespace
