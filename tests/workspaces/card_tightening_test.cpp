// Cards cut to their own ink, the one-page split into front and back, and the MahaID card's photo box
// and rounded corners, on images made by the test.
#include "imaging/draw.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pixel_maps.hpp"
#include "workspaces/card_tightening.hpp"
#include "workspaces/id_card_images.hpp"
#include "workspaces/mahaid_module.hpp"

#include <gtest/gtest.h>

using kestrolane::get_tight_card;
using kestrolane::ink_box;
using kestrolane::split_ink_block;

namespace {

constexpr imaging::Color PAPER { 255, 255, 255 };

// A white image with solid rectangles (left, top, right, bottom exclusive) of the given colours.
struct Patch {
    imaging::Box box;
    imaging::Color colour;
};
imaging::Image page_with(int w, int h, std::initializer_list<Patch> patches)
{
    imaging::Image image = imaging::new_image(w, h, imaging::Mode::RGB, PAPER);
    for (const Patch& p : patches)
        imaging::draw_rectangle(image, { p.box.left, p.box.top, p.box.right - 1, p.box.bottom - 1 }, { .fill = p.colour });
    return image;
}

imaging::Size size_of(const imaging::Image& image) { return { image.width(), image.height() }; }

TEST(InkBox, GreyLevelsUpTo245AreInkAndPaperAboveIt)
{
    struct Case {
        imaging::Color colour;
        bool ink;
    };
    for (const Case& c : { Case { { 245, 245, 245 }, true }, Case { { 246, 246, 246 }, false }, Case { { 255, 0, 0 }, true },
             Case { { 255, 255, 200 }, false } /* grey 249 */ }) {
        imaging::Image image = page_with(40, 30, { { { 7, 3, 12, 25 }, c.colour } });
        auto box = ink_box(image);
        EXPECT_EQ(box.has_value(), c.ink) << int(c.colour.r) << "," << int(c.colour.b);
        if (box) {
            EXPECT_EQ(*box, (imaging::Box { 7, 3, 12, 25 }));
        }
    }
}

TEST(InkBox, InkAtThePagesEdgesIsFound)
{
    // Column 0 and the last column, row 0 and the last row: the box may start and end at the border.
    const imaging::Box boxes[] = { { 0, 5, 1, 9 }, { 39, 0, 40, 1 }, { 0, 29, 40, 30 }, { 0, 0, 40, 30 } };
    for (const imaging::Box& ink : boxes) {
        auto box = ink_box(page_with(40, 30, { { ink, { 0, 0, 0 } } }));
        ASSERT_TRUE(box.has_value()) << ink.left << "," << ink.top;
        EXPECT_EQ(*box, ink);
    }
}

TEST(TightCard, CutsToTheInkLessFourPixelsWhenTheInkIsLargeEnough)
{
    struct Case {
        imaging::Size ink;
        imaging::Size card;
    };
    const Case cases[] = {
        { { 2020, 1270 }, { 2012, 1262 } },
        { { 9, 300 }, { 1, 292 } },
        { { 8, 300 }, { 8, 300 } },
        { { 300, 8 }, { 300, 8 } },
        { { 300, 9 }, { 292, 1 } },
        { { 1, 1 }, { 1, 1 } },
    };
    for (const Case& c : cases) {
        imaging::Box ink { 13, 21, 13 + c.ink.width, 21 + c.ink.height };
        imaging::Image region = page_with(c.ink.width + 40, c.ink.height + 50, { { ink, { 90, 120, 200 } } });
        // Where the inset applies, a pixel of its own at the card's top-left shows where it was taken from.
        bool inset = c.card.width < c.ink.width;
        if (inset)
            imaging::draw_rectangle(region, { 17, 25, 17, 25 }, { .fill = imaging::Color { 1, 2, 3 } });
        imaging::Image card = get_tight_card(region);
        EXPECT_EQ(size_of(card), c.card) << c.ink.width << "x" << c.ink.height;
        if (inset) {
            EXPECT_EQ(*imaging::read_pixel(card, 0, 0), (imaging::Color { 1, 2, 3 }));
        }
    }
    imaging::Image blank = page_with(30, 20, {});
    EXPECT_EQ(size_of(get_tight_card(blank)), (imaging::Size { 30, 20 }));
}

TEST(SplitInkBlock, TheFrontIsTheUpperHalfOfTheInkAndTheBackTheLower)
{
    // The worked example: an A4 page at scale 4 whose ink box is 2020 x 2601, so mid_y is 1300. The
    // front card fills the block's first 1270 rows, the back its last 1270.
    const imaging::Box block { 181, 240, 181 + 2020, 240 + 2601 };
    imaging::Image page = page_with(2382, 3368,
        { { { block.left, block.top, block.right, block.top + 1270 }, { 200, 60, 60 } },
            { { block.left, block.bottom - 1270, block.right, block.bottom }, { 60, 60, 200 } } });
    auto sides = split_ink_block(std::move(page));
    ASSERT_TRUE(sides.ok()) << sides.message();
    EXPECT_EQ(size_of(sides->front), (imaging::Size { 2012, 1262 }));
    EXPECT_EQ(size_of(sides->back), (imaging::Size { 2012, 1262 }));
    EXPECT_EQ(imaging::read_pixel(sides->front, 1000, 600)->r, 200);
    EXPECT_EQ(imaging::read_pixel(sides->back, 1000, 600)->b, 200);
}

TEST(SplitInkBlock, SplitsAcrossWhateverThePageHolds)
{
    struct Case {
        const char* what;
        imaging::Image page;
        imaging::Size front, back;
    };
    Case cases[] = {
        // One solid block of odd height: the middle row goes to the back.
        { "odd block", page_with(300, 400, { { { 10, 20, 110, 121 }, { 0, 0, 0 } } }), { 92, 42 }, { 92, 43 } },
        // Two cards side by side: each half holds the upper or the lower half of both.
        { "side by side", page_with(500, 300, { { { 20, 30, 220, 150 }, { 0, 0, 0 } }, { { 260, 30, 460, 150 }, { 0, 0, 0 } } }),
            { 432, 52 }, { 432, 52 } },
        // Two rows of ink, the least that splits: one row a side, too small to tighten.
        { "two rows", page_with(100, 50, { { { 5, 20, 95, 22 }, { 0, 0, 0 } } }), { 90, 1 }, { 90, 1 } },
        // Nothing on the page: the whole page, untightened, is both sides.
        { "blank", page_with(238, 336, {}), { 238, 336 }, { 238, 336 } },
    };
    for (Case& c : cases) {
        auto sides = split_ink_block(std::move(c.page));
        ASSERT_TRUE(sides.ok()) << c.what;
        EXPECT_EQ(size_of(sides->front), c.front) << c.what;
        EXPECT_EQ(size_of(sides->back), c.back) << c.what;
    }
    // A line one row high holds no card to split: said so, instead of an empty front.
    auto line = split_ink_block(page_with(100, 50, { { { 5, 20, 95, 21 }, { 0, 0, 0 } } }));
    EXPECT_FALSE(line.ok());
}

TEST(MahaIdPhotoBox, FixedFractionsOfTheFrontKeptAtLeastTwoPixelsInside)
{
    struct Case {
        imaging::Size front;
        imaging::Box box;
    };
    const Case cases[] = {
        { { 1000, 620 }, { 52, 161, 266, 388 } },
        { { 1300, 820 }, { 68, 214, 345, 514 } },
        { { 10, 10 }, { 0, 2, 2, 6 } },
        { { 3, 3 }, { 0, 0, 2, 2 } },
    };
    const auto& fractions = *kestrolane::MAHAID_WORKSPACE.fixed_photo_box;
    for (const Case& c : cases)
        EXPECT_EQ(kestrolane::fixed_photo_box(c.front, fractions), c.box) << c.front.width << "x" << c.front.height;
}

// The card's own rounded corners, as the MahaID workspace gives them on white and its previews again
// on the canvas colour.
TEST(PvcCorners, ThePreviewPassRepaintsExactlyTheCornersTheCardPassMadeWhite)
{
    const imaging::Color card { 10, 120, 90 };
    imaging::Image side = imaging::new_image(1000, 620, imaging::Mode::RGB, card);
    imaging::Image rounded = kestrolane::round_card_corners(side, PAPER);
    imaging::Image preview = kestrolane::round_card_corners(rounded, { 30, 41, 59 });
    auto whitened = imaging::difference(side, rounded);
    auto repainted = imaging::difference(rounded, preview);
    ASSERT_TRUE(whitened.ok() && repainted.ok());
    int corner_pixels = 0;
    for (int y = 0; y < 620; ++y)
        for (int x = 0; x < 1000; ++x) {
            bool made_white = imaging::read_pixel(*whitened, x, y)->r != 0;
            corner_pixels += made_white;
            ASSERT_EQ(made_white, imaging::read_pixel(*repainted, x, y)->r != 0) << x << "," << y;
        }
    // Four corners of radius 40: about 4 x (1 - pi / 4) x 40² pixels.
    EXPECT_NEAR(corner_pixels, 4 * (1 - 3.14159 / 4) * 1600, 200);
    EXPECT_EQ(*imaging::read_pixel(preview, 0, 0), (imaging::Color { 30, 41, 59 }));
}

TEST(PvcCorners, AnyInputModeGivesAnOpaqueRgbCard)
{
    imaging::Image rgba = imaging::new_image(200, 120, imaging::Mode::RGBA, { 200, 100, 50, 40 });
    imaging::Image grey = imaging::new_image(200, 120, imaging::Mode::L, { 77, 77, 77 });
    imaging::Image from_rgba = kestrolane::round_card_corners(rgba, PAPER);
    imaging::Image from_grey = kestrolane::round_card_corners(grey, PAPER);
    for (const imaging::Image* image : { &from_rgba, &from_grey })
        EXPECT_EQ(image->mode(), imaging::Mode::RGB);
    EXPECT_EQ(*imaging::read_pixel(from_rgba, 100, 60), (imaging::Color { 200, 100, 50, 255 }));
    EXPECT_EQ(*imaging::read_pixel(from_grey, 100, 60), (imaging::Color { 77, 77, 77, 255 }));
    EXPECT_EQ(*imaging::read_pixel(from_rgba, 0, 0), PAPER);
    EXPECT_EQ(imaging::read_pixel(rgba, 100, 60)->a, 40) << "the input is copied, not changed";
}

} // namespace
