#include "imaging/draw.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pixel_maps.hpp"

#include <gtest/gtest.h>

using namespace imaging;

namespace {

int value(const Image& mask, int x, int y) { return mask.pixel(x, y)[0]; }

// The rounded card mask: a filled rounded rectangle over (0, 0)-(w, h), both inclusive.
Image rounded_mask(int width, int height)
{
    Image mask(width, height, Mode::L);
    int radius = static_cast<int>(0.04 * std::max(width, height));
    draw_rounded_rectangle(mask, { 0, 0, width, height }, radius, { .fill = kWhite });
    return mask;
}

TEST(RoundedRectangle, CardMaskCutsTheFourCornersOnly)
{
    Image mask = rounded_mask(1000, 620); // radius 40
    for (auto [x, y] : { std::pair { 0, 0 }, { 999, 0 }, { 0, 619 }, { 999, 619 }, { 5, 5 }, { 994, 5 } })
        EXPECT_EQ(value(mask, x, y), 0) << x << "," << y;
    for (auto [x, y] : { std::pair { 40, 40 }, { 500, 310 }, { 500, 0 }, { 0, 310 }, { 999, 310 }, { 500, 619 }, { 40, 0 }, { 0, 40 } })
        EXPECT_EQ(value(mask, x, y), 255) << x << "," << y;
    for (std::size_t i = 0; i < mask.byte_size(); ++i)
        ASSERT_TRUE(mask.data()[i] == 0 || mask.data()[i] == 255);
}

TEST(RoundedRectangle, RightAndBottomArcsSitOnePixelFurtherOut)
{
    Image mask = rounded_mask(1000, 620);
    // The box ends at column 1000 and row 620, one past the image: the right arc at column 1000 − x
    // mirrors the left arc at column x, and the bottom arc at row 620 − y the top arc at row y.
    for (int y = 0; y < 45; ++y)
        for (int x = 1; x < 45; ++x) {
            ASSERT_EQ(value(mask, 1000 - x, y), value(mask, x, y)) << x << "," << y;
            if (y >= 1) {
                ASSERT_EQ(value(mask, x, 620 - y), value(mask, x, y)) << x << "," << y;
            }
        }
}

TEST(RoundedRectangle, SmallSidesGetNoRounding)
{
    Image mask = rounded_mask(24, 10); // radius 0.04 × 24 = 0.96 → 0
    for (std::size_t i = 0; i < mask.byte_size(); ++i)
        ASSERT_EQ(mask.data()[i], 255);
    EXPECT_EQ(value(rounded_mask(25, 10), 0, 0), 0); // radius 1 takes the corner pixel
}

TEST(RoundedRectangle, OutlineLiesInsideTheBox)
{
    // The page-resolution card look: a 6 px white margin round a red card, a 6 px black outline on
    // the box inset by 3: 3 px of white stay outside it and it covers 3 px of the picture.
    Color red { 200, 0, 0, 255 };
    Image side = expand(new_image(2112, 1312, Mode::RGB, red), 6, kWhite);
    draw_rounded_rectangle(side, { 3, 3, 2124 - 1 - 3, 1324 - 1 - 3 }, 84, { .outline = kBlack, .width = 6 });
    auto colour = [&](int x, int y) { return *read_pixel(side, x, y); };
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(colour(x, 662), kWhite);
        EXPECT_EQ(colour(2123 - x, 662), kWhite);
        EXPECT_EQ(colour(1062, x), kWhite);
        EXPECT_EQ(colour(1062, 1323 - x), kWhite);
    }
    for (int x = 3; x < 9; ++x) {
        EXPECT_EQ(colour(x, 662), kBlack);
        EXPECT_EQ(colour(2123 - x, 662), kBlack);
        EXPECT_EQ(colour(1062, x), kBlack);
    }
    EXPECT_EQ(colour(9, 662), red);
    EXPECT_EQ(colour(2114, 662), red);
    EXPECT_EQ(colour(1062, 662), red); // the outline does not fill
}

TEST(Line, DashedVerticalLineOfWidthThree)
{
    Image strip = new_image(20, 40, Mode::RGB, kWhite);
    draw_line(strip, 10, 0, 10, 39, { 0xbb, 0xbb, 0xbb, 255 }, 3, { 5, 5 });
    auto grey = [&](int x, int y) { return read_pixel(strip, x, y)->r == 0xbb; };
    EXPECT_TRUE(grey(9, 0) && grey(10, 0) && grey(11, 0));
    EXPECT_FALSE(grey(8, 0) || grey(12, 0));
    EXPECT_TRUE(grey(10, 4));
    EXPECT_FALSE(grey(10, 5) || grey(10, 9));
    EXPECT_TRUE(grey(10, 10));
}

TEST(Line, BothEndsAreIncludedAndEvenWidthsLeanDown)
{
    Image image(10, 10, Mode::L);
    draw_line(image, 2, 4, 6, 4, kWhite, 2);
    EXPECT_EQ(value(image, 2, 4), 255);
    EXPECT_EQ(value(image, 6, 4), 255);
    EXPECT_EQ(value(image, 6, 5), 255);
    EXPECT_EQ(value(image, 7, 4), 0);
    EXPECT_EQ(value(image, 4, 3), 0);
}

TEST(Rectangle, FillsTheInclusiveBoxClipped)
{
    Image image(5, 5, Mode::L);
    draw_rectangle(image, { 3, 3, 7, 7 }, { .fill = kWhite });
    EXPECT_EQ(value(image, 3, 3), 255);
    EXPECT_EQ(value(image, 4, 4), 255);
    EXPECT_EQ(value(image, 2, 3), 0);
}

TEST(HexColour, ParsesTheWayTheToolsWriteIt)
{
    struct Case {
        const char* text;
        bool ok;
        Color colour;
    };
    const Case cases[] = {
        { "#1e293b", true, { 30, 41, 59, 255 } },
        { "1e293b", true, { 30, 41, 59, 255 } },
        { "##1E293B", true, { 30, 41, 59, 255 } },
        { "#1e293bff", true, { 30, 41, 59, 255 } },
        { "#fff", false, {} },
        { "white", false, {} },
        { "#12345g", false, {} },
    };
    for (const auto& c : cases) {
        auto parsed = parse_hex_color(c.text);
        ASSERT_EQ(parsed.ok(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*parsed, c.colour) << c.text;
        }
    }
}

} // namespace
