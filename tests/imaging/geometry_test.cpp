/*
 * Checks the operations that move, frame and scale images: crop, paste, expand, rotate, resize and
 * the size rules behind thumbnail, contain and fit. Boxes are given as left, top, right, bottom,
 * with right and bottom exclusive. Tests of placement follow single pixels from source to result,
 * while the resize tests compare whole images: a region against the crop of a full resize, a
 * colour channel against the same channel resized as grey, and flat colours against themselves.
 * The size rules are tested on bare dimensions, mostly without making an image.
 */
#include "imaging/geometry.hpp"
#include "imaging/pixel_maps.hpp"
#include "imaging_fixtures.hpp"

#include <gtest/gtest.h>

using namespace imaging;
using imaging::testing::make_pattern;
using imaging::testing::same_pixels;

namespace {

// Dereferences the result of read_pixel without a check, so x and y must lie inside the image.
// Modes without alpha read back with alpha 255.
Color at(const Image& image, int x, int y) { return *read_pixel(image, x, y); }

TEST(Crop, KeepsInsidePixelsAndZeroFillsOutside)
{
    Image image = make_pattern(4, 3, Mode::RGB);
    // The box is 3 − (−1) = 4 wide and 5 − 1 = 4 high, reaching past the left and bottom edges.
    // Result pixel (x, y) is source pixel (x − 1, y + 1), so column 0 and rows 2 and 3 have no
    // source and are zero.
    auto cut = crop(image, { -1, 1, 3, 5 });
    ASSERT_TRUE(cut.ok());
    EXPECT_EQ(cut->width(), 4);
    EXPECT_EQ(cut->height(), 4);
    EXPECT_EQ(at(*cut, 0, 0), (Color { 0, 0, 0, 255 }));
    EXPECT_EQ(at(*cut, 1, 0), at(image, 0, 1));
    EXPECT_EQ(at(*cut, 3, 1), at(image, 2, 2));
    EXPECT_EQ(at(*cut, 2, 2), (Color { 0, 0, 0, 255 })); // below the last row
}

TEST(Crop, InvertedBoxFailsAndEmptyBoxGivesEmptyImage)
{
    Image image = make_pattern(10, 10, Mode::L);
    // A right edge left of the left edge, or a bottom above the top, is an error. Equal edges are
    // not: they describe a box with no pixels.
    EXPECT_FALSE(crop(image, { 2, 2, 1, 5 }).ok());
    EXPECT_FALSE(crop(image, { 2, 6, 4, 5 }).ok());
    auto empty = crop(image, { 2, 2, 2, 5 });
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST(Paste, ClipsAtTheEdgesAndConvertsTheMode)
{
    Image target = new_image(4, 4, Mode::RGB, kWhite);
    Image grey = new_image(3, 3, Mode::L, { 7, 7, 7, 255 });
    // The 3 × 3 source would cover columns 2 to 4 and rows −1 to 1. Only columns 2 and 3 in rows 0
    // and 1 lie on the target, so (1, 0) and (3, 2) stay white.
    paste(target, grey, 2, -1);
    EXPECT_EQ(at(target, 1, 0), kWhite);
    EXPECT_EQ(at(target, 2, 0), (Color { 7, 7, 7, 255 }));
    EXPECT_EQ(at(target, 3, 1), (Color { 7, 7, 7, 255 }));
    EXPECT_EQ(at(target, 3, 2), kWhite);
}

TEST(Paste, ThroughAMaskTakesTheSourceOnlyWhereTheMaskIsSet)
{
    Image target = new_image(3, 1, Mode::RGB, kWhite);
    Image source = new_image(3, 1, Mode::RGB, kBlack);
    Image mask(3, 1, Mode::L);
    mask.data()[1] = 255;
    // The mask value is the weight of the source out of 255: black over white at 128 leaves 255 ×
    // (255 − 128) / 255 = 127.
    mask.data()[2] = 128;
    ASSERT_TRUE(paste(target, source, mask, 0, 0).ok());
    EXPECT_EQ(at(target, 0, 0), kWhite);
    EXPECT_EQ(at(target, 1, 0), kBlack);
    EXPECT_EQ(at(target, 2, 0).r, 127);

    // The mask has to match the source in size and be a single-channel grey image; otherwise the
    // paste is refused.
    Image wrong_size(2, 1, Mode::L);
    EXPECT_FALSE(paste(target, source, wrong_size, 0, 0).ok());
    Image wrong_mode(3, 1, Mode::RGB);
    EXPECT_FALSE(paste(target, source, wrong_mode, 0, 0).ok());
}

TEST(Expand, AddsAFrameOfTheColour)
{
    // Two pixels on each side turn 3 × 2 into 7 × 6, and the original then covers (2, 2) to (4,
    // 3).
    Image framed = expand(new_image(3, 2, Mode::RGB, kWhite), 2, kBlack);
    EXPECT_EQ(framed.width(), 7);
    EXPECT_EQ(framed.height(), 6);
    EXPECT_EQ(at(framed, 1, 1), kBlack);
    EXPECT_EQ(at(framed, 2, 2), kWhite);
    EXPECT_EQ(at(framed, 4, 3), kWhite);
    EXPECT_EQ(at(framed, 5, 3), kBlack);
}

TEST(Rotate, QuarterTurnsAreCounterClockwise)
{
    Image image = make_pattern(3, 2, Mode::RGB);
    // One turn swaps width and height. The top right pixel (2, 0) of the original lands at (0, 0),
    // which is what makes the turn counter-clockwise.
    Image once = rotate(image, 1);
    ASSERT_EQ(once.width(), 2);
    ASSERT_EQ(once.height(), 3);
    // Column x, row y of the result is column W − 1 − y, row x of the original.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(at(once, x, y), at(image, 3 - 1 - y, x));
    EXPECT_EQ(at(rotate(image, 2), 0, 0), at(image, 2, 1));
    // Three turns and one more make a full circle, and a negative count wraps, so −1 equals 3.
    EXPECT_TRUE(same_pixels(rotate(rotate(image, 3), 1), image));
    EXPECT_TRUE(same_pixels(rotate(image, -1), rotate(image, 3)));
}

TEST(Resize, GivesExactlyTheAskedSize)
{
    struct Case {
        int width, height, to_width, to_height;
    };
    // The cases cover shrinking, enlarging, collapsing to a single pixel and keeping the size,
    // with ratios that don't divide evenly.
    const Case cases[] = { { 497, 703, 149, 211 }, { 1000, 999, 333, 517 }, { 3, 3, 10, 7 }, { 640, 480, 1, 1 }, { 7, 5, 7, 5 } };
    for (const auto& c : cases)
        for (Resample filter : { Resample::Lanczos, Resample::Bicubic }) {
            auto resized = resize(make_pattern(c.width, c.height, Mode::RGB), c.to_width, c.to_height, filter);
            ASSERT_TRUE(resized.ok()) << resized.message();
            EXPECT_EQ(resized->width(), c.to_width);
            EXPECT_EQ(resized->height(), c.to_height);
        }
    EXPECT_FALSE(resize(make_pattern(4, 4, Mode::RGB), 0, 4).ok());
}

TEST(Resize, KeepsAFlatColourFlat)
{
    // Lanczos weights include negative ones, so a flat colour holds only if the weights for each
    // output pixel add up to one. The corner tests this where the kernel runs past the edge, the
    // centre where it doesn't.
    auto resized = resize(new_image(300, 200, Mode::RGB, { 200, 100, 50, 255 }), 91, 61);
    ASSERT_TRUE(resized.ok());
    EXPECT_EQ(at(*resized, 0, 0), (Color { 200, 100, 50, 255 }));
    EXPECT_EQ(at(*resized, 45, 30), (Color { 200, 100, 50, 255 }));
}

TEST(ResizeRegion, GivesThePixelsOfTheWholeResizeCropped)
{
    // Enlarging, shrinking by a large factor (which shrinks in blocks before the kernel runs) and a
    // change of aspect; each region touches an edge of the output or lies wholly inside it. A part is
    // exactly the part of the whole region; the whole is resize()'s where Lanczos enlarges (the same
    // loops) and close to the library's where it reduces (lanczos_test).
    struct Case {
        // The source is width × height, size is the full output, and region is the part of that
        // output to compute, in output pixels.
        int width, height;
        Size size;
        Box region;
    };
    const Case cases[] = {
        { 157, 211, { 628, 844 }, { 0, 0, 300, 200 } },
        { 157, 211, { 628, 844 }, { 411, 700, 628, 844 } },
        { 1488, 2105, { 74, 105 }, { 10, 20, 60, 99 } },
        { 1488, 2105, { 416, 589 }, { 0, 100, 416, 300 } },
        { 90, 60, { 301, 77 }, { 150, 10, 151, 77 } },
    };
    for (const auto& c : cases) {
        for (Mode mode : { Mode::L, Mode::RGB, Mode::RGBA }) {
            for (Resample filter : { Resample::Lanczos, Resample::Bicubic }) {
                const Image image = make_pattern(c.width, c.height, mode);
                auto whole = resize_region(image, c.size, { 0, 0, c.size.width, c.size.height }, filter);
                // The part must sample the source at the positions it has in the full output. If
                // the scale were worked out from the region instead, the pixels would shift
                // against the crop of the whole.
                auto part = resize_region(image, c.size, c.region, filter);
                auto library = resize(image, c.size.width, c.size.height, filter);
                ASSERT_TRUE(whole.ok() && part.ok() && library.ok()) << part.message();
                auto expected = crop(*whole, c.region);
                ASSERT_TRUE(expected.ok());
                const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(c.size.width) + "x"
                    + std::to_string(c.size.height) + (filter == Resample::Lanczos ? " Lanczos" : " bicubic");
                EXPECT_TRUE(same_pixels(*part, *expected)) << where;
                // Both sides must be at least as large for Lanczos to count as enlarging. That
                // holds for the two 157 × 211 cases and the 90 × 60 one; the two that shrink are
                // compared with resize() only under the bicubic filter.
                if (filter == Resample::Bicubic || (c.size.width >= c.width && c.size.height >= c.height))
                    EXPECT_TRUE(same_pixels(*whole, *library)) << where;
            }
        }
    }
    const Image image = make_pattern(20, 20, Mode::RGB);
    // Refused in turn: a region one column past the output, a region without width, and an output
    // without width.
    EXPECT_FALSE(resize_region(image, { 40, 40 }, { 0, 0, 41, 10 }).ok());
    EXPECT_FALSE(resize_region(image, { 40, 40 }, { 5, 5, 5, 10 }).ok());
    EXPECT_FALSE(resize_region(image, { 0, 40 }, { 0, 0, 0, 1 }).ok());
}

TEST(Resize, EnlargingKeepsFlatFlatAndTheSameSizeIsACopy)
{
    struct Case {
        int width, height, to_width, to_height;
    };
    // A single source pixel has to fill the whole kernel, and 5 × 30 to 5 × 31 changes only the
    // height, so the width must pass through untouched.
    const Case cases[] = { { 1, 1, 9, 5 }, { 13, 7, 40, 21 }, { 1012, 638, 2112, 1312 }, { 5, 30, 5, 31 } };
    for (Mode mode : { Mode::L, Mode::RGB, Mode::RGBA }) {
        for (const auto& c : cases) {
            auto resized = resize(new_image(c.width, c.height, mode, { 200, 100, 50, 128 }), c.to_width, c.to_height);
            ASSERT_TRUE(resized.ok()) << resized.message();
            Image expected = new_image(c.to_width, c.to_height, mode, { 200, 100, 50, 128 });
            EXPECT_TRUE(same_pixels(*resized, expected)) << c.width << "x" << c.height << " mode " << int(mode);
        }
        // A pattern shows what a flat image can't: filtering at scale 1 could blur or shift it,
        // while a copy keeps each byte.
        Image pattern = make_pattern(37, 23, mode);
        auto same = resize(pattern, 37, 23);
        ASSERT_TRUE(same.ok());
        EXPECT_TRUE(same_pixels(*same, pattern)) << "mode " << int(mode);
    }
}

TEST(Resize, EnlargingTreatsEveryChannelAsAGreyImage)
{
    // The enlarger runs one kernel over the interleaved bytes of every mode: channel c of an RGB or
    // RGBA enlargement must be the enlargement of channel c alone. The sizes leave odd tails for the
    // vector loops and are large enough to be split over threads.
    for (Mode mode : { Mode::RGB, Mode::RGBA }) {
        // For RGBA this also means that colours are not weighted by alpha, since the alpha values
        // have no say in the grey images made below.
        const Image image = make_pattern(101, 67, mode);
        auto colour = resize(image, 1301, 1100);
        ASSERT_TRUE(colour.ok()) << colour.message();
        int channels = image.channels();
        for (int c = 0; c < channels; ++c) {
            Image grey(image.width(), image.height(), Mode::L);
            for (std::size_t i = 0; i < grey.byte_size(); ++i)
                grey.data()[i] = image.data()[i * channels + c];
            auto enlarged = resize(grey, 1301, 1100);
            ASSERT_TRUE(enlarged.ok()) << enlarged.message();
            // Counting the differences gives one message per channel instead of up to 1301 × 1100
            // of them.
            std::size_t differ = 0;
            for (std::size_t i = 0; i < enlarged->byte_size(); ++i)
                differ += enlarged->data()[i] != colour->data()[i * channels + c];
            EXPECT_EQ(differ, 0u) << "mode " << int(mode) << ", channel " << c;
        }
    }
}

TEST(Resize, EnlargingFollowsASmoothRamp)
{
    // Lanczos reproduces a straight ramp away from the edges; pixel centres sit at (x + 0.5) × scale.
    Image ramp(50, 4, Mode::L);
    // The highest level is 40 + 3 × 49 = 187, so clamping can't bend the ramp. The rows are equal,
    // so the vertical scaling has no effect on the values.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 50; ++x)
            *ramp.pixel(x, y) = static_cast<std::uint8_t>(40 + 3 * x);
    auto wide = resize(ramp, 104, 9);
    ASSERT_TRUE(wide.ok());
    // Eight columns are left out at each end, where the repeated or missing pixels beyond the edge
    // bend the ramp. Column 8 maps to source position 8.5 × 50 / 104 − 0.5 = 3.59, so about 50.8
    // is expected there.
    for (int x = 8; x < 96; ++x) {
        double source_x = (x + 0.5) * 50.0 / 104.0 - 0.5;
        EXPECT_NEAR(*wide->pixel(x, 4), 40 + 3 * source_x, 1.0) << x;
    }
}

TEST(ResizeInto, WritesOnlyTheBoxConvertingTheModeAndRefusesABoxOutside)
{
    for (bool enlarge : { true, false }) {
        SCOPED_TRACE(enlarge ? "enlarging" : "shrinking");
        Image page = new_image(60, 40, Mode::RGB, { 7, 7, 7, 255 });
        // The box is 30 × 15, so a 10 × 5 source is enlarged threefold and a 100 × 50 one is
        // reduced. Both have the box's 2:1 shape.
        Image grey = new_image(enlarge ? 10 : 100, enlarge ? 5 : 50, Mode::L, { 90, 90, 90, 255 });
        ASSERT_TRUE(resize_into(grey, page, { 10, 5, 40, 20 }).ok());
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                bool inside = x >= 10 && x < 40 && y >= 5 && y < 20;
                ASSERT_EQ(at(page, x, y), inside ? (Color { 90, 90, 90, 255 }) : (Color { 7, 7, 7, 255 })) << x << "," << y;
            }
        // The copy shows that a refused call leaves the page alone, so the box has to be checked
        // before the first write. The three boxes end one column too far, start one too early and
        // have no width.
        Image before = page.copy();
        EXPECT_FALSE(resize_into(grey, page, { 50, 30, 61, 40 }).ok());
        EXPECT_FALSE(resize_into(grey, page, { -1, 0, 10, 10 }).ok());
        EXPECT_FALSE(resize_into(grey, page, { 10, 10, 10, 20 }).ok());
        EXPECT_TRUE(same_pixels(page, before));
    }
}

TEST(Thumbnail, NeverEnlargesAndKeepsTheNearestRatio)
{
    struct Case {
        Size image, box, expected;
    };
    // The tighter side takes the box's size and the other follows the ratio: 2987 × 1364 gives 352
    // × 1364 / 2987 = 160.74, so 161 rather than a truncated 160. An image already inside the box
    // keeps its size, and 5000 × 2 would come to a height of 0.04, which is raised to 1.
    const Case cases[] = {
        { { 480, 540 }, { 240, 270 }, { 240, 270 } },
        { { 600, 300 }, { 240, 270 }, { 240, 120 } },
        { { 120, 150 }, { 240, 270 }, { 120, 150 } },
        { { 900, 567 }, { 352, 217 }, { 344, 217 } },
        { { 900, 400 }, { 352, 217 }, { 352, 156 } },
        { { 939, 580 }, { 352, 217 }, { 351, 217 } },
        { { 200, 120 }, { 352, 217 }, { 200, 120 } },
        { { 2184, 1364 }, { 352, 217 }, { 347, 217 } },
        { { 2987, 1364 }, { 352, 217 }, { 352, 161 } },
        { { 3091, 964 }, { 352, 217 }, { 352, 110 } },
        { { 1200, 1800 }, { 690, 590 }, { 393, 590 } },
        { { 5000, 2 }, { 100, 100 }, { 100, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(thumbnail_size(c.image, c.box), c.expected) << c.image.width << " x " << c.image.height;
    auto small = thumbnail(make_pattern(600, 300, Mode::RGB), 240, 270);
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small->width(), 240);
    EXPECT_EQ(small->height(), 120);
}

TEST(Contain, EnlargesOrReducesAndRoundsHalvesToEven)
{
    struct Case {
        Size image, expected;
    };
    // The box is 450 × 160. An image wider in shape than that is limited by the width, as 1000 ×
    // 200 is, and a narrower one by the height, as 100 × 100 is.
    const Case cases[] = {
        { { 900, 320 }, { 450, 160 } }, // exactly the box's ratio
        { { 1000, 200 }, { 450, 90 } },
        { { 100, 100 }, { 160, 160 } }, // enlarged
        { { 900, 301 }, { 450, 150 } }, // 150.5 goes to the even 150
        { { 900, 303 }, { 450, 152 } }, // 151.5 goes to the even 152
    };
    for (const auto& c : cases)
        EXPECT_EQ(contain_size(c.image, { 450, 160 }), c.expected) << c.image.width << " x " << c.image.height;
}

TEST(Fit, CutsTheLargestRegionAroundTheCentringPoint)
{
    // A taller photo loses four times as much at the bottom as at the top with centring (0.5, 0.2).
    EXPECT_EQ(fit_box({ 600, 1000 }, { 300, 300 }, 0.5, 0.2), (Box { 0, 80, 600, 680 }));
    // A wider one loses the same at left and right.
    EXPECT_EQ(fit_box({ 1000, 600 }, { 300, 300 }, 0.5, 0.2), (Box { 200, 0, 800, 600 }));
    // At full height the 413 : 531 shape needs 1000 × 413 / 531 = 777.8 columns, rounded to 778.
    // The other 222 are shared as 111 on each side.
    EXPECT_EQ(fit_box({ 1000, 1000 }, { 413, 531 }, 0.5, 0.5), (Box { 111, 0, 889, 1000 }));
    auto fitted = fit(make_pattern(600, 1000, Mode::RGB), 413, 531, 0.5, 0.2);
    ASSERT_TRUE(fitted.ok());
    EXPECT_EQ(fitted->width(), 413);
    EXPECT_EQ(fitted->height(), 531);
}

} // namespace
