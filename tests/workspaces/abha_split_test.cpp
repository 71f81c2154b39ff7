// Trimming the white paper round an ABHA card and dividing a picture of both sides into front and
// back, on pictures drawn by the test.
#include "workspaces/abha_split.hpp"

#include "imaging/geometry.hpp"
#include "imaging/pixel_maps.hpp"

#include <gtest/gtest.h>

namespace {

using imaging::Box;
using imaging::Color;
using imaging::Image;
using kestrolane::find_split_y;
using kestrolane::split_combined_image;
using kestrolane::trim_white;

constexpr Color WHITE { 255, 255, 255 };
constexpr Color CARD { 200, 200, 200 };

Image paper(int w, int h, Color colour = WHITE)
{
    return imaging::new_image(w, h, imaging::Mode::RGB, colour);
}

void fill(Image& img, Box box, Color colour)
{
    imaging::paste(img, paper(box.width(), box.height(), colour), box.left, box.top);
}

imaging::Size size_of(const Image& img)
{
    return { img.width(), img.height() };
}

TEST(TrimWhite, CutsToTheContentWithAMarginClampedToThePicture)
{
    struct Case {
        const char* name;
        imaging::Size picture;
        std::optional<Box> content; // none: paper only
        Color colour;
        imaging::Size trimmed;
    };
    const Case cases[] = {
        { "all white stays whole", { 50, 40 }, std::nullopt, WHITE, { 50, 40 } },
        { "grey 245 is still paper", { 50, 40 }, Box { 10, 10, 30, 30 }, { 245, 245, 245 }, { 50, 40 } },
        { "one grey 244 pixel is content", { 50, 40 }, Box { 20, 20, 21, 21 }, { 244, 244, 244 }, { 7, 7 } },
        // Grey 223 with green alone below paper: every channel counts.
        { "a pink pixel is content", { 50, 40 }, Box { 20, 20, 21, 21 }, { 255, 200, 255 }, { 7, 7 } },
        { "margin 3 on a 400 x 300 picture", { 400, 300 }, Box { 100, 50, 300, 250 }, CARD, { 206, 206 } },
        { "content at the edges gets no margin there", { 100, 80 }, Box { 0, 0, 40, 80 }, CARD, { 43, 80 } },
        { "shorter side 999: margin 3", { 1200, 999 }, Box { 100, 100, 200, 200 }, CARD, { 106, 106 } },
        { "shorter side 1000: margin 4", { 1200, 1000 }, Box { 100, 100, 200, 200 }, CARD, { 108, 108 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img = paper(c.picture.width, c.picture.height);
        if (c.content)
            fill(img, *c.content, c.colour);
        auto trimmed = trim_white(img);
        ASSERT_TRUE(trimmed.ok()) << trimmed.message();
        EXPECT_EQ(size_of(*trimmed), c.trimmed);
        EXPECT_EQ(trimmed->mode(), imaging::Mode::RGB);
    }
}

TEST(TrimWhite, ADotInTheFirstColumnWidensTheBoxToTheEdge)
{
    // The dot shares its row with content further right: the row's content starts at the dot.
    Image img = paper(100, 80);
    fill(img, { 0, 10, 1, 11 }, CARD);
    fill(img, { 20, 10, 40, 30 }, CARD);
    auto trimmed = trim_white(img);
    ASSERT_TRUE(trimmed.ok());
    EXPECT_EQ(size_of(*trimmed), (imaging::Size { 43, 26 })); // columns 0..42, rows 7..32
    EXPECT_EQ(*imaging::read_pixel(*trimmed, 0, 3), CARD);
}

TEST(TrimWhite, KeepsTheCroppedPixelsAndTakesGreyPictures)
{
    Image img = paper(400, 300);
    fill(img, { 100, 50, 300, 250 }, CARD);
    fill(img, { 100, 50, 101, 51 }, { 10, 20, 30 });
    auto trimmed = trim_white(img);
    ASSERT_TRUE(trimmed.ok());
    EXPECT_EQ(*imaging::read_pixel(*trimmed, 3, 3), (Color { 10, 20, 30 }));
    EXPECT_EQ(*imaging::read_pixel(*trimmed, 0, 0), WHITE);

    auto grey = trim_white(imaging::to_grey(img));
    ASSERT_TRUE(grey.ok());
    EXPECT_EQ(grey->mode(), imaging::Mode::RGB);
    EXPECT_EQ(size_of(*grey), (imaging::Size { 206, 206 }));
}

TEST(FindSplitY, TakesTheTopRowOfTheFirstWhitestBand)
{
    struct Case {
        const char* name;
        int height;
        std::vector<Box> white; // paper bands on a card-grey picture 20 px wide
        int row;
    };
    const Case cases[] = {
        { "all white: the first band of the range, 180 x 0.35 is just under 63", 180, { { 0, 0, 20, 180 } }, 62 },
        { "one white band", 200, { { 0, 100, 20, 103 } }, 100 },
        { "two equal bands: the upper wins", 200, { { 0, 90, 20, 93 }, { 0, 120, 20, 123 } }, 90 },
        { "a whiter band below beats a paler one above", 200, { { 0, 90, 10, 93 }, { 0, 120, 20, 123 } }, 120 },
        { "no white at all: the range's first row", 200, {}, 70 },
        { "the range's last band reads two rows past the range", 200, { { 0, 129, 20, 132 } }, 129 },
        { "a band is three rows: three white rows beat two above them", 200, { { 0, 90, 20, 92 }, { 0, 120, 20, 123 } }, 120 },
        { "height 3: empty range, the middle", 3, {}, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img = paper(20, c.height, CARD);
        for (const Box& band : c.white)
            fill(img, band, WHITE);
        EXPECT_EQ(find_split_y(img), c.row);
    }
}

// A card of `size` drawn full-bleed in `colour`, with a dark mark in its top-left corner so that
// the front can be told from the back.
Image card(imaging::Size size, Color colour)
{
    Image img = paper(size.width, size.height, colour);
    fill(img, { 0, 0, 4, 4 }, { 0, 0, 0 });
    return img;
}

TEST(SplitCombinedImage, DividesStackedAndSideBySideCardsAndNothingElse)
{
    constexpr Color FRONT { 180, 40, 40 };
    constexpr Color BACK { 40, 160, 60 };
    struct Case {
        const char* name;
        imaging::Size picture;
        std::vector<std::pair<Box, Color>> drawn;
        std::optional<imaging::Size> front, back; // sizes after trimming; no back: not divided
    };
    const Case cases[] = {
        { "stacked with paper round and between", { 400, 700 }, { { { 50, 50, 350, 300 }, FRONT }, { { 50, 400, 350, 650 }, BACK } },
            imaging::Size { 306, 253 }, imaging::Size { 306, 256 } },
        { "side by side", { 900, 300 }, { { { 30, 30, 430, 270 }, FRONT }, { { 470, 30, 870, 270 }, BACK } }, imaging::Size { 406, 246 },
            imaging::Size { 406, 246 } },
        { "odd width 301 halves as 150 and 151", { 301, 100 }, { { { 0, 0, 150, 100 }, FRONT }, { { 150, 0, 301, 100 }, BACK } },
            imaging::Size { 150, 100 }, imaging::Size { 151, 100 } },
        { "a blank page is one side", { 300, 300 }, {}, imaging::Size { 300, 300 }, std::nullopt },
        { "one squarish card only", { 600, 600 }, { { { 100, 150, 400, 420 }, FRONT } }, imaging::Size { 306, 276 }, std::nullopt },
        // A landscape card alone is wide enough to pass for two sides side by side, and is halved.
        { "one landscape card only", { 600, 600 }, { { { 100, 150, 500, 400 }, FRONT } }, imaging::Size { 203, 256 }, imaging::Size { 203, 256 } },
        { "100 x 112 is not stacked", { 100, 112 }, { { { 0, 0, 100, 112 }, FRONT } }, imaging::Size { 100, 112 }, std::nullopt },
        { "115 x 100 is side by side", { 115, 100 }, { { { 0, 0, 115, 100 }, FRONT } }, imaging::Size { 57, 100 }, imaging::Size { 58, 100 } },
        { "23 x 20 is not", { 23, 20 }, { { { 0, 0, 23, 20 }, FRONT } }, imaging::Size { 23, 20 }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img = paper(c.picture.width, c.picture.height);
        for (const auto& [box, colour] : c.drawn)
            imaging::paste(img, card({ box.width(), box.height() }, colour), box.left, box.top);
        auto sides = split_combined_image(std::move(img));
        ASSERT_TRUE(sides.ok()) << sides.message();
        EXPECT_EQ(size_of(sides->front), *c.front);
        ASSERT_EQ(sides->back.has_value(), c.back.has_value());
        if (!c.back)
            continue;
        EXPECT_EQ(size_of(*sides->back), *c.back);
        if (c.drawn.size() == 2) {
            // Each side is its own card: the front's colour above or left, the back's below or right.
            auto middle = [](const Image& side) { return *imaging::read_pixel(side, side.width() / 2, side.height() / 2); };
            EXPECT_EQ(middle(sides->front), FRONT);
            EXPECT_EQ(middle(*sides->back), BACK);
        }
    }
}

TEST(SplitCombinedImage, TheSplitRowBelongsToTheBack)
{
    // Full-bleed: the trimmed picture is the picture, 100 x 200; the only white band starts at row 90.
    Image img = paper(100, 200, CARD);
    fill(img, { 0, 90, 100, 93 }, WHITE);
    fill(img, { 0, 93, 100, 94 }, { 0, 0, 0 });
    auto sides = split_combined_image(std::move(img));
    ASSERT_TRUE(sides.ok());
    ASSERT_TRUE(sides->back);
    EXPECT_EQ(sides->front.height(), 90);
    // The back starts with the white band, which its own trim then cuts down to a 3-row margin.
    EXPECT_EQ(sides->back->height(), 110);
}

} // namespace
