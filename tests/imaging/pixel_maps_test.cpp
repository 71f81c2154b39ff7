/*
 * Checks the imaging library's per-pixel functions on images small enough to work out by hand,
 * from grey conversion and table lookup to the search for ink on a page. A test builds its own
 * image, writes channel bytes through data() or pixel(), and compares the outcome with values
 * stated beside it, so the tests share no state and can run in any order. Where a function can
 * refuse its input, the tests read ok() or has_value() and cover a refusal as well as a success.
 */
#include "imaging/pixel_maps.hpp"
#include "imaging_fixtures.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace imaging;
using imaging::testing::make_pattern;

namespace {

TEST(Grey, UsesThe601WeightsRoundedAtTheWhiteThresholds)
{
    struct Case {
        Color colour;
        int grey;
    };
    // The white trimming counts grey 245 and above as paper, the ink tests 240: pixels either side.
    const Case cases[] = {
        { { 245, 245, 245 }, 245 },
        { { 244, 244, 244 }, 244 },
        { { 250, 243, 240 }, 245 }, // 244.751
        { { 250, 242, 240 }, 244 }, // 244.164
        { { 240, 240, 240 }, 240 },
        { { 239, 241, 240 }, 240 }, // 240.288
        { { 0, 255, 0 }, 150 },
        { { 255, 255, 255 }, 255 },
    };
    for (const auto& c : cases) {
        double exact = 0.299 * c.colour.r + 0.587 * c.colour.g + 0.114 * c.colour.b;
        // Recomputes the expected grey from the weights first, so a slip in the table stops the
        // test here instead of blaming to_grey. For { 0, 255, 0 } the sum is 0.587 * 255 =
        // 149.685, which rounds to 150; truncation would give 149.
        ASSERT_EQ(std::lround(exact), c.grey) << "case table itself";
        Image one(1, 1, Mode::RGB);
        one.data()[0] = c.colour.r;
        one.data()[1] = c.colour.g;
        one.data()[2] = c.colour.b;
        // The channels are cast because an 8-bit value would be streamed as a character.
        EXPECT_EQ(to_grey(one).data()[0], c.grey) << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
    }
}

TEST(Lut, MapsEachChannelThroughItsOwnPartOfTheTable)
{
    // Red is inverted, green halved, blue kept.
    std::vector<std::uint8_t> table(768);
    // The table is three runs of 256 entries, red first, then green, then blue. A pixel (10, 101,
    // 7) becomes (245, 50, 7), so using the wrong run for a channel shows at once.
    for (int v = 0; v < 256; ++v) {
        table[v] = static_cast<std::uint8_t>(255 - v);
        table[256 + v] = static_cast<std::uint8_t>(v / 2);
        table[512 + v] = static_cast<std::uint8_t>(v);
    }
    Image image = make_pattern(5, 4, Mode::RGB);
    auto mapped = apply_lut(image, table);
    ASSERT_TRUE(mapped.ok());
    for (std::size_t i = 0; i < image.byte_size(); i += 3) {
        EXPECT_EQ(mapped->data()[i], 255 - image.data()[i]);
        EXPECT_EQ(mapped->data()[i + 1], image.data()[i + 1] / 2);
        EXPECT_EQ(mapped->data()[i + 2], image.data()[i + 2]);
    }
    // 256 entries fit only a one-channel image: that is how a tone curve skips an RGBA photo.
    std::span<const std::uint8_t> curve(table.data(), 256);
    EXPECT_TRUE(apply_lut(make_pattern(2, 2, Mode::L), curve).ok());
    EXPECT_FALSE(apply_lut(make_pattern(2, 2, Mode::RGB), curve).ok());
    // Four channels are refused even with the 768-entry table that suits RGB.
    EXPECT_FALSE(apply_lut(make_pattern(2, 2, Mode::RGBA), table).ok());
}

TEST(BoundingBox, IsTheSmallestBoxOfNonZeroPixelsRightAndBottomExclusive)
{
    // Relies on a new image starting with every byte zero: the untouched mask has no box at all.
    Image mask(400, 300, Mode::L);
    EXPECT_FALSE(bounding_box(mask).has_value());
    mask.pixel(100, 50)[0] = 255;
    // The value 1 counts as much as 255, and the far pixel (299, 249) gives the exclusive edges
    // 300 and 250.
    mask.pixel(299, 249)[0] = 1;
    EXPECT_EQ(bounding_box(mask), (Box { 100, 50, 300, 250 }));

    Image colour(3, 3, Mode::RGB);
    colour.pixel(2, 1)[2] = 9; // only blue set
    EXPECT_EQ(bounding_box(colour), (Box { 2, 1, 3, 2 }));
}

TEST(Difference, IsTheAbsoluteDifferencePerValue)
{
    Image a(2, 1, Mode::RGB), b(2, 1, Mode::RGB);
    a.data()[0] = 10;
    // The smaller value is in a, so plain 8-bit subtraction would wrap: 10 - 250 gives 16, not
    // 240.
    b.data()[0] = 250;
    b.data()[4] = 3;
    auto diff = difference(a, b);
    ASSERT_TRUE(diff.ok());
    EXPECT_EQ(diff->data()[0], 240);
    EXPECT_EQ(diff->data()[4], 3);
    EXPECT_FALSE(difference(a, Image(2, 1, Mode::L)).ok());
    // Both images hold six bytes, so comparing byte counts would not be enough to refuse this
    // pair.
    EXPECT_FALSE(difference(a, Image(1, 2, Mode::RGB)).ok());
}

TEST(RowCounts, CountGreyLevelsAtOrAboveTheLevel)
{
    Image image(3, 2, Mode::RGB);
    // Equal channels make the grey level equal to v. Row 0 then has 245 and 255 at the level and
    // 244 below it; row 1 has 246 and two pixels left at zero.
    auto set = [&](int x, int y, std::uint8_t v) { image.pixel(x, y)[0] = image.pixel(x, y)[1] = image.pixel(x, y)[2] = v; };
    set(0, 0, 245);
    set(1, 0, 244);
    set(2, 0, 255);
    set(0, 1, 246);
    EXPECT_EQ(count_rows_at_least(image, 245), (std::vector<int> { 2, 1 }));
}

TEST(MeanAndPixel, ReadTheImage)
{
    Image image(2, 1, Mode::L);
    image.data()[0] = 10;
    image.data()[1] = 21;
    EXPECT_DOUBLE_EQ(mean_grey(image), 15.5);
    // A grey pixel comes back as three equal channels with full alpha; x = 2 below is the first
    // column past the edge.
    EXPECT_EQ(read_pixel(image, 1, 0), (Color { 21, 21, 21, 255 }));
    EXPECT_FALSE(read_pixel(image, 2, 0).has_value());
    EXPECT_FALSE(read_pixel(image, 0, -20).has_value());
}

} // namespace

namespace {

// What a tool may take for a card, a photo or a page: anything that shows darker than 240 in some
// channel on white paper. One pixel is enough; plain white (a damaged file's render) never is.
TEST(HoldsInk, IsAnyPixelThatShowsDarkerThanTheInkLevelOnWhite)
{
    struct Case {
        const char* what;
        Mode mode;
        Color colour; // of the one marked pixel, on white
        bool ink;
    };
    const Case cases[] = {
        { "grey at the ink level", Mode::L, { 240, 240, 240 }, true },
        { "grey just lighter", Mode::L, { 241, 241, 241 }, false },
        { "one channel at the ink level", Mode::RGB, { 255, 255, 240 }, true },
        { "a pale colour", Mode::RGB, { 250, 245, 241 }, false },
        { "black, opaque", Mode::RGBA, { 0, 0, 0, 255 }, true },
        { "black, transparent", Mode::RGBA, { 0, 0, 0, 0 }, false },
        { "black at alpha 15 shows 240", Mode::RGBA, { 0, 0, 0, 15 }, true },
        { "black at alpha 14 shows 241", Mode::RGBA, { 0, 0, 0, 14 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // RGBA paper is fully transparent white, so the check below also proves that alpha 0 by
        // itself is not taken for ink.
        Image image = new_image(9, 7, c.mode, { 255, 255, 255, c.mode == Mode::RGBA ? std::uint8_t { 0 } : std::uint8_t { 255 } });
        EXPECT_FALSE(holds_ink(image));
        Image marked = new_image(1, 1, c.mode, c.colour);
        // The mark goes in the last column and last row of the 9 by 7 image, where a scan that
        // stops one short would miss it.
        paste(image, marked, 8, 6);
        EXPECT_EQ(holds_ink(image), c.ink);
        // A box sees only what lies inside it, clipped to the image.
        EXPECT_EQ(holds_ink(image, Box { 8, 6, 20, 20 }), c.ink);
        EXPECT_FALSE(holds_ink(image, Box { 0, 0, 8, 7 }));
        // This box begins just past the last column, so clipping leaves nothing to look at and the
        // answer is no ink.
        EXPECT_FALSE(holds_ink(image, Box { 9, 0, 30, 7 }));
    }
    EXPECT_FALSE(holds_ink(Image {}));
}

} // namespace
