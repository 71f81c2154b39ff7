// The image arithmetic of the PAN card and Voter ID workspaces, without a window: where the sides are
// cut, how a side is tightened to its ink, the rounded corners, the letterboxed preview and the
// fixed photo box.
#include "imaging/pixel_maps.hpp"
#include "workspaces/id_card_images.hpp"
#include "workspaces/pan_module.hpp"
#include "workspaces/voter_module.hpp"

#include <gtest/gtest.h>

using namespace kestrolane;
using imaging::Box;
using imaging::Color;

namespace {

constexpr Color WHITE { 255, 255, 255 };
constexpr Color CANVAS { 15, 23, 42 };

imaging::Image grey_image(int width, int height, int level)
{
    auto v = static_cast<std::uint8_t>(level);
    return imaging::new_image(width, height, imaging::Mode::RGB, { v, v, v });
}

Color at(const imaging::Image& image, int x, int y)
{
    return *imaging::read_pixel(image, x, y);
}

TEST(IdCardImages, RoughBoxesOfAPageFollowTheTables)
{
    struct Case {
        const CardWorkspaceSpec* spec;
        Box front, back;
    };
    const Case cases[] = {
        { &PAN_CARD_WORKSPACE, { 97, 767, 432, 935 }, { 440, 767, 765, 935 } },
        { &VOTER_WORKSPACE, { 46, 113, 408, 292 }, { 442, 113, 850, 292 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec->card_type);
        EXPECT_EQ(fraction_box({ 850, 990 }, c.spec->front_box), c.front);
        EXPECT_EQ(fraction_box({ 850, 990 }, c.spec->back_box), c.back);
    }
}

TEST(IdCardImages, TightCardIsTheInkBoxLessTheInsetAtTheThreshold)
{
    // PAN cards count up to 240 as ink, Voter ID cards up to 245; both give up 2 pixels a side.
    struct Case {
        const CardWorkspaceSpec* spec;
        int level; // of the block drawn on white paper
        bool is_ink;
    };
    const Case cases[] = { { &PAN_CARD_WORKSPACE, 240, true }, { &PAN_CARD_WORKSPACE, 241, false }, { &VOTER_WORKSPACE, 245, true },
        { &VOTER_WORKSPACE, 246, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spec->card_type) + " / " + std::to_string(c.level));
        ASSERT_TRUE(c.spec->tightening);
        imaging::Image region = grey_image(400, 300, 255);
        imaging::paste(region, grey_image(300, 200, c.level), 40, 30);
        // A dark mark just inside the inset shows where the cut starts.
        imaging::paste(region, grey_image(1, 1, 0), 42, 32);
        auto card = tight_card(region, c.spec->tightening->ink_at_most, c.spec->tightening->inset);
        if (c.is_ink) {
            ASSERT_TRUE(card.ok()) << card.message();
            EXPECT_EQ(card->width(), 296);
            EXPECT_EQ(card->height(), 196);
            EXPECT_EQ(at(*card, 0, 0), (Color { 0, 0, 0 }));
        } else {
            // Only the mark is ink: its 1 x 1 box cannot give up 2 pixels a side.
            EXPECT_FALSE(card.ok());
        }
    }
}

TEST(IdCardImages, TightCardWithoutInkOrWithTooLittle)
{
    // No ink: the region itself, no inset.
    auto blank = tight_card(grey_image(120, 80, 250), 240, 2);
    ASSERT_TRUE(blank.ok());
    EXPECT_EQ(blank->width(), 120);
    EXPECT_EQ(blank->height(), 80);
    // Ink boxes 3 and 4 pixels across leave no card, and say so.
    for (int across : { 3, 4 }) {
        imaging::Image region = grey_image(100, 100, 255);
        imaging::paste(region, grey_image(across, 50, 0), 10, 10);
        auto card = tight_card(region, 240, 2);
        EXPECT_FALSE(card.ok()) << across;
    }
    imaging::Image region = grey_image(100, 100, 255);
    imaging::paste(region, grey_image(5, 50, 0), 10, 10);
    auto card = tight_card(region, 240, 2);
    ASSERT_TRUE(card.ok());
    EXPECT_EQ(card->width(), 1);
    EXPECT_EQ(card->height(), 46);
    // And one pixel high the other way round.
    region = grey_image(100, 100, 255);
    imaging::paste(region, grey_image(50, 5, 0), 10, 10);
    card = tight_card(region, 240, 2);
    ASSERT_TRUE(card.ok());
    EXPECT_EQ(card->width(), 46);
    EXPECT_EQ(card->height(), 1);
}

TEST(IdCardImages, RoundedCornersTakeTheBackgroundOutsideTheArcs)
{
    EXPECT_EQ(card_corner_radius({ 939, 580 }), 37);
    EXPECT_EQ(card_corner_radius({ 25, 10 }), 1);
    EXPECT_EQ(card_corner_radius({ 24, 24 }), 0);

    imaging::Image card = grey_image(939, 580, 100);
    for (Color background : { WHITE, CANVAS }) {
        imaging::Image rounded = round_card_corners(card, background);
        ASSERT_EQ(rounded.mode(), imaging::Mode::RGB);
        ASSERT_EQ(rounded.width(), 939);
        ASSERT_EQ(rounded.height(), 580);
        for (auto [x, y] : { std::pair { 0, 0 }, { 938, 0 }, { 0, 579 }, { 938, 579 }, { 5, 5 }, { 933, 574 } })
            EXPECT_EQ(at(rounded, x, y), background) << x << "," << y;
        for (auto [x, y] : { std::pair { 469, 0 }, { 0, 290 }, { 938, 290 }, { 469, 579 }, { 469, 290 }, { 37, 37 } })
            EXPECT_EQ(at(rounded, x, y), (Color { 100, 100, 100 })) << x << "," << y;
    }
    EXPECT_EQ(at(card, 0, 0), (Color { 100, 100, 100 })) << "the card itself is left alone";
    // The shape reaches one pixel past the right and bottom edges: its arcs there end further out.
    imaging::Image rounded = round_card_corners(card, WHITE);
    int left_gap = 0, right_gap = 0;
    while (at(rounded, left_gap, 0) == WHITE)
        ++left_gap;
    while (at(rounded, 938 - right_gap, 0) == WHITE)
        ++right_gap;
    EXPECT_EQ(right_gap + 1, left_gap);
    int top_gap = 0, bottom_gap = 0;
    while (at(rounded, 0, top_gap) == WHITE)
        ++top_gap;
    while (at(rounded, 0, 579 - bottom_gap) == WHITE)
        ++bottom_gap;
    EXPECT_EQ(bottom_gap + 1, top_gap);

    imaging::Image small = round_card_corners(grey_image(24, 15, 100), WHITE);
    EXPECT_EQ(at(small, 0, 0), (Color { 100, 100, 100 })) << "a radius of 0 keeps square corners";
}

TEST(IdCardImages, LetterboxShrinksWithItsProportionsAndCentres)
{
    struct Case {
        int width, height;
        Box shown;
    };
    const Case cases[] = {
        { 900, 567, { 8, 4, 352, 221 } },
        { 900, 400, { 4, 34, 356, 190 } },
        { 939, 580, { 4, 4, 355, 221 } },
        { 200, 120, { 80, 52, 280, 172 } }, // never enlarged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto preview = letterbox_preview(grey_image(c.width, c.height, 200), { 360, 225 }, 4, CANVAS);
        ASSERT_TRUE(preview.ok()) << preview.message();
        ASSERT_EQ(preview->width(), 360);
        ASSERT_EQ(preview->height(), 225);
        const Box& s = c.shown;
        for (auto [x, y] : { std::pair { s.left, s.top }, { s.right - 1, s.bottom - 1 } })
            EXPECT_EQ(at(*preview, x, y), (Color { 200, 200, 200 })) << x << "," << y;
        for (auto [x, y] : { std::pair { s.left - 1, s.top }, { s.left, s.top - 1 }, { s.right, s.bottom - 1 }, { s.right - 1, s.bottom } })
            EXPECT_EQ(at(*preview, x, y), CANVAS) << x << "," << y;
    }
}

TEST(IdCardImages, FixedPhotoBoxIsTruncatedThenKeptTwoPixelsWide)
{
    struct Case {
        const CardWorkspaceSpec* spec;
        imaging::Size front;
        Box box;
    };
    const Case cases[] = {
        { &PAN_CARD_WORKSPACE, { 1000, 600 }, { 39, 148, 219, 334 } },
        { &VOTER_WORKSPACE, { 1000, 600 }, { 35, 225, 280, 540 } },
        { &PAN_CARD_WORKSPACE, { 5, 5 }, { 0, 1, 2, 3 } },
        { &VOTER_WORKSPACE, { 5, 5 }, { 0, 1, 2, 4 } },
        { &PAN_CARD_WORKSPACE, { 1, 1 }, { 0, 0, 2, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spec->card_type) + " " + std::to_string(c.front.width));
        ASSERT_TRUE(c.spec->fixed_photo_box);
        EXPECT_EQ(fixed_photo_box(c.front, *c.spec->fixed_photo_box), c.box);
    }
    // A box in the far corner is moved in, not shrunk: it starts two pixels before the edges.
    EXPECT_EQ(fixed_photo_box({ 10, 10 }, kestrolane::FractionBox { 0.9, 0.9, 1.0, 1.0 }), (Box { 8, 8, 10, 10 }));
}

} // namespace
