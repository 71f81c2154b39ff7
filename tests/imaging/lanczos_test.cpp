// Our own Lanczos-3 reduction, held to what a resampler must keep whatever its arithmetic: flat
// stays flat, an edge stays where it was, and a photo comes out as the library's own Lanczos gives it.
#include "imaging/lanczos.hpp"

#include "imaging/geometry.hpp"
#include "imaging_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

using namespace imaging;
using imaging::testing::make_pattern;
using imaging::testing::same_pixels;

namespace {

TEST(Lanczos, TheKernelIsOneAtZeroAndZeroAtWholeNumbersAndBeyondItsReach)
{
    EXPECT_DOUBLE_EQ(lanczos3(0.0), 1.0);
    for (double x : { 1.0, 2.0, -1.0, -2.0 })
        EXPECT_NEAR(lanczos3(x), 0.0, 1e-12) << x;
    for (double x : { 3.0, -3.0, 3.5, 100.0 })
        EXPECT_EQ(lanczos3(x), 0.0) << x;
    EXPECT_DOUBLE_EQ(lanczos3(0.7), lanczos3(-0.7));
    EXPECT_LT(lanczos3(1.5), 0.0); // the first negative lobe
}

TEST(Lanczos, AFlatImageStaysFlatAtEverySizeAndMode)
{
    for (auto [mode, width, height] : { std::tuple { Mode::RGB, 480, 540 }, { Mode::L, 97, 61 }, { Mode::RGBA, 1100, 825 }, { Mode::RGB, 7, 3 } }) {
        const Image flat = new_image(width, height, mode, { 255, 13, 254, 140 });
        // A strong reduction reads a hundred taps or more, whose rounded weights alone would not sum to one.
        for (Size size : { Size { width / 2, height / 2 }, Size { 1, 1 }, Size { width - 1, height }, Size { (width + 2) / 3, (height + 4) / 5 },
                 Size { std::max(1, width / 23), std::max(1, height / 23) } }) {
            auto reduced = reduce_lanczos(flat, size);
            ASSERT_TRUE(reduced.ok());
            ASSERT_EQ(reduced->width(), size.width);
            ASSERT_EQ(reduced->height(), size.height);
            for (std::size_t i = 0; i < reduced->byte_size(); ++i)
                ASSERT_EQ(reduced->data()[i], flat.data()[i % static_cast<std::size_t>(flat.channels())])
                    << static_cast<int>(mode) << " " << size.width << " x " << size.height << " at " << i;
        }
    }
}

TEST(Lanczos, AnEdgeStaysCentredAndTheSameSizeIsACopy)
{
    // Black left half, white right half, reduced by 2 and by 5: the two columns beside the edge
    // mirror each other, as they do only when every output is centred on its own input span.
    for (int factor : { 2, 5 }) {
        Image edge = new_image(100 * factor, 4, Mode::L, { 0, 0, 0, 255 });
        for (int y = 0; y < 4; ++y)
            std::fill(edge.row(y) + 50 * factor, edge.row(y) + 100 * factor, std::uint8_t { 255 });
        auto reduced = reduce_lanczos(edge, { 100, 2 });
        ASSERT_TRUE(reduced.ok());
        for (int k = 1; k <= 4; ++k)
            EXPECT_NEAR(reduced->pixel(50 - k, 1)[0] + reduced->pixel(49 + k, 1)[0], 255, 1) << factor << " " << k;
        EXPECT_EQ(reduced->pixel(10, 0)[0], 0);
        EXPECT_EQ(reduced->pixel(90, 0)[0], 255);
    }
    const Image photo = make_pattern(31, 17, Mode::RGB);
    EXPECT_TRUE(same_pixels(*reduce_lanczos(photo, { 31, 17 }), photo));
}

TEST(Lanczos, APhotoComesOutAsTheLibrarysLanczosGivesItWithinItsRounding)
{
    // A lit oval with sensor noise, as the enhancers' previews reduce it; the library rounds its
    // weights more coarsely, so a few values differ by up to three levels, most not at all.
    Image photo(1100, 825, Mode::RGB);
    std::uint32_t seed = 5;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            const double d = std::hypot(x / 1100.0 - 0.5, y / 825.0 - 0.4);
            for (int c = 0; c < 3; ++c)
                photo.pixel(x, y)[c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(200 - (180 - 30 * c) * d) + noise, 0, 255));
        }
    for (Size size : { Size { 562, 422 }, Size { 900, 675 }, Size { 240, 180 } }) {
        auto ours = reduce_lanczos(photo, size);
        auto library = resize(photo, size.width, size.height, Resample::Lanczos);
        ASSERT_TRUE(ours.ok() && library.ok());
        int worst = 0;
        std::size_t beyond_one = 0;
        for (std::size_t i = 0; i < ours->byte_size(); ++i) {
            const int d = std::abs(ours->data()[i] - library->data()[i]);
            worst = std::max(worst, d);
            beyond_one += d > 1;
        }
        EXPECT_LE(worst, 3) << size.width;
        EXPECT_LT(beyond_one * 100, ours->byte_size()) << size.width << ": under 1 % of the values beyond one level";
    }
}

TEST(Lanczos, RefusesToEnlargeAndEmptySizes)
{
    const Image photo = make_pattern(20, 10, Mode::RGB);
    EXPECT_FALSE(reduce_lanczos(photo, { 21, 10 }).ok());
    EXPECT_FALSE(reduce_lanczos(photo, { 10, 0 }).ok());
    EXPECT_FALSE(reduce_lanczos(Image(), { 1, 1 }).ok());
}

} // namespace
