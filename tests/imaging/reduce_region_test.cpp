// Our own strong reduction of a part of an image against the library's whole resize, cropped: every
// case within one level, over zoom factors, odd sizes, parts at every edge and each mode.
#include "imaging/geometry.hpp"
#include "imaging/reduce_region.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vips/vips.h>
#include <vips/vector.h>

using namespace imaging;

namespace {

// Dark strokes on a light page over a slow gradient, with a little noise: the Lanczos passes ring past
// 0 and 255 at the strokes' edges and are clipped, where the order of the steps shows.
Image document_like(int width, int height, Mode mode)
{
    Image image(width, height, mode);
    const int channels = image.channels();
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const bool ink = (y % 37) < 11 && ((x / 7 + y / 37) % 5) != 0 && ((x * 7 + y * 3) % 13) < 9;
            const int paper = 200 + (x + y) * 55 / (width + height);
            std::uint8_t* p = image.pixel(x, y);
            for (int c = 0; c < channels; ++c) {
                const int base = ink ? 10 + 20 * c : paper - 9 * c;
                p[c] = static_cast<std::uint8_t>(std::clamp(base + static_cast<int>((noise >> (8 + 4 * c)) % 7) - 3, 0, 255));
            }
            if (channels == 4)
                p[3] = static_cast<std::uint8_t>(ink ? 255 : 128 + (x % 100));
        }
    return image;
}

// Black and white blocks as wide as the horizontal box shrink and a few output rows tall, at random:
// the strongest contrast each Lanczos tap can see, so that one mask position more or less shows.
Image random_blocks(int width, int height, int block_width, int block_height)
{
    Image image(width, height, Mode::L);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t h = static_cast<std::uint32_t>(x / block_width) * 2654435761u ^ static_cast<std::uint32_t>(y / block_height) * 40503u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            *image.pixel(x, y) = (h & 1) ? 255 : 0;
        }
    return image;
}

int largest_difference(const Image& a, const Image& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < a.byte_size(); ++i)
        largest = std::max(largest, std::abs(int(a.data()[i]) - int(b.data()[i])));
    return largest;
}

// Runs `check` in each way the library runs its vertical pass here: as it started (through its
// vector code, where it was built with it: 6-bit weights) and with its vector code off (12-bit
// weights), as a library built without it runs; each time both the whole resize and our part.
template <class Check>
void in_each_vertical_mode(Check check)
{
    ASSERT_EQ(VIPS_INIT("imaging_tests"), 0);
    const bool started = vips_vector_isenabled();
    for (bool vector : { true, false }) {
        if (vector && !started)
            continue;
        SCOPED_TRACE(vector ? "the library's vector code" : "the library's plain code");
        vips_vector_set_enabled(vector);
        check();
    }
    vips_vector_set_enabled(started);
}

TEST(ReduceRegion, MatchesTheWholeResizeCroppedWithinOneLevel)
{
    struct Case {
        const char* why;
        Size image;
        Mode mode;
        double factor; // source pixels per output pixel
    };
    const Case cases[] = {
        { "exactly 4 times", { 1200, 1600 }, Mode::RGB, 4.0 },
        { "just over 4, odd sides", { 1411, 2003 }, Mode::RGB, 4.3 },
        { "5 times, grey", { 1411, 2003 }, Mode::L, 5.0 },
        { "7.3 times, odd sides", { 1999, 1237 }, Mode::RGB, 7.3 },
        { "10 times, with alpha", { 1411, 2003 }, Mode::RGBA, 10.0 },
        { "13.7 times", { 2501, 3333 }, Mode::RGB, 13.7 },
        { "20 times", { 2501, 3333 }, Mode::RGB, 20.0 },
        { "5.9 times, a long strip", { 3001, 257 }, Mode::L, 5.9 },
        { "4 times and a little: rows centred on a mask boundary", { 2411, 3203 }, Mode::RGB, 4.0 },
        { "7.7 times, a row whose centre falls on a whole row", { 2411, 3203 }, Mode::RGB, 7.7 },
    };
    in_each_vertical_mode([&] {
        for (const Case& c : cases) {
            const Image image = document_like(c.image.width, c.image.height, c.mode);
            const Size size { std::max(1, static_cast<int>(c.image.width / c.factor)), std::max(1, static_cast<int>(c.image.height / c.factor)) };
            ASSERT_TRUE(detail::reduce_region_serves(c.image, size, Resample::Lanczos)) << c.why;
            auto whole = resize(image, size.width, size.height, Resample::Lanczos);
            ASSERT_TRUE(whole.ok()) << c.why;
            const Box regions[] = {
                { 0, 0, size.width, size.height },
                { size.width / 3, size.height / 4, size.width / 3 + 37, size.height / 4 + 29 },
                { size.width - 23, size.height - 17, size.width, size.height },
                { 0, size.height / 2, 1, size.height / 2 + 1 },
            };
            for (const Box& region : regions) {
                const std::string where = std::string(c.why) + " region " + std::to_string(region.left) + "," + std::to_string(region.top);
                auto part = detail::reduce_region(image, size, region);
                ASSERT_TRUE(part.ok()) << where << ": " << part.message();
                auto expected = crop(*whole, region);
                ASSERT_TRUE(expected.ok());
                ASSERT_EQ(part->width(), expected->width()) << where;
                ASSERT_EQ(part->height(), expected->height()) << where;
                EXPECT_LE(largest_difference(*part, *expected), 1) << where;
            }
        }
    });
}

// The library steps each output column's centre on from the left edge of the tile it computes, by
// repeated addition of the scale; where that centre lies exactly on a boundary between two mask
// positions, the one it takes depends on where the tile starts. A part whose weights were measured
// from another start than the whole resize's tiles had such a column up to 3 levels off.
TEST(ReduceRegion, ColumnsCentredOnAMaskBoundaryTakeTheWholeResizesMask)
{
    struct Case {
        const char* why;
        Box region;
    };
    // 401 → 32 columns: box shrink 6, and every third column's centre (x = 1, 4, 7, …) on a mask
    // boundary; 48 → 12 rows keeps the vertical reduction strong enough for our code, and small.
    constexpr Size IMAGE { 401, 48 };
    constexpr Size SIZE { 32, 12 };
    const Case cases[] = {
        { "a part starting on a boundary column", { 4, 0, 9, 12 } },
        { "a part starting between boundary columns", { 3, 0, 12, 12 } },
        { "a part starting on a later boundary column", { 19, 0, 24, 12 } },
        { "a part reaching the right edge", { 22, 0, 32, 12 } },
        { "a one-column part on a boundary column", { 19, 4, 20, 8 } },
    };
    ASSERT_TRUE(detail::reduce_region_serves(IMAGE, SIZE, Resample::Lanczos));
    const Image image = random_blocks(IMAGE.width, IMAGE.height, 6, 16);
    in_each_vertical_mode([&] {
        auto whole = resize(image, SIZE.width, SIZE.height, Resample::Lanczos);
        ASSERT_TRUE(whole.ok());
        for (const Case& c : cases) {
            auto part = detail::reduce_region(image, SIZE, c.region);
            ASSERT_TRUE(part.ok()) << c.why << ": " << part.message();
            auto expected = crop(*whole, c.region);
            ASSERT_TRUE(expected.ok()) << c.why;
            EXPECT_LE(largest_difference(*part, *expected), 1) << c.why;
        }
    });
}

} // namespace
