// Our own Lanczos-3 resampling, held to what a resampler must keep whatever its arithmetic: flat stays
// flat, an edge stays where it was, a part is exactly that part of the whole (the zoom views draw
// parts), the result is what the arithmetic it promises gives when computed the slow way, and
// photos and pages come out close to the library's own Lanczos resize.
#include "imaging/lanczos.hpp"

#include "imaging/geometry.hpp"
#include "imaging_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>

using namespace imaging;
using imaging::testing::make_pattern;
using imaging::testing::same_pixels;

namespace {

// A lit oval with sensor noise, as the enhancers' previews and the crop studio's photos are.
Image photo_like(int width, int height, Mode mode)
{
    Image photo(width, height, mode);
    const int channels = photo.channels();
    std::uint32_t seed = 5;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            const double d = std::hypot(static_cast<double>(x) / width - 0.5, static_cast<double>(y) / height - 0.4);
            for (int c = 0; c < channels; ++c)
                photo.pixel(x, y)[c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(200 - (180 - 30 * c) * d) + noise, 0, 255));
        }
    return photo;
}

// Dark strokes on a light page over a slow gradient, with a little noise: a rendered document's text
// edges, where the Lanczos passes ring past 0 and 255 and are clipped.
Image page_like(int width, int height, Mode mode)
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

int largest_difference(const Image& a, const Image& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < a.byte_size(); ++i)
        largest = std::max(largest, std::abs(int(a.data()[i]) - int(b.data()[i])));
    return largest;
}

Image whole(const Image& image, Size size)
{
    auto resized = resize_region(image, size, { 0, 0, size.width, size.height });
    EXPECT_TRUE(resized.ok()) << resized.message();
    return resized.ok() ? std::move(resized).value() : Image();
}

// The arithmetic lanczos.hpp promises, computed the slow way in doubles: each axis box-shrunk by
// ⌊factor / 2⌋ (a block past the edge repeating the edge, the mean rounded), then the exact kernel,
// normalised, down and then across (across first where neither side shrinks, as the enlarging loops
// run), each pass rounded and clipped; taps past an edge repeat it.
Image slow_resample(const Image& image, Size size)
{
    const int channels = image.channels();
    const auto shrink_of = [](int from, int to) { return std::clamp(static_cast<int>(std::floor(static_cast<double>(from) / to / 2)), 1, 1024); };
    const int sx = shrink_of(image.width(), size.width), sy = shrink_of(image.height(), size.height);
    // A plane of values, `width` × `height` × channels.
    struct Plane {
        int width, height;
        std::vector<double> values;
        double& at(int x, int y, int c, int channels) { return values[(static_cast<std::size_t>(y) * width + x) * channels + c]; }
    };
    Plane shrunk { (image.width() + sx - 1) / sx, (image.height() + sy - 1) / sy, {} };
    shrunk.values.resize(static_cast<std::size_t>(shrunk.width) * shrunk.height * channels);
    for (int r = 0; r < shrunk.height; ++r)
        for (int c = 0; c < shrunk.width; ++c)
            for (int ch = 0; ch < channels; ++ch) {
                double sum = 0;
                for (int j = 0; j < sy; ++j)
                    for (int i = 0; i < sx; ++i)
                        sum += image.pixel(std::min(c * sx + i, image.width() - 1), std::min(r * sy + j, image.height() - 1))[ch];
                shrunk.at(c, r, ch, channels) = std::floor(sum / (sx * sy) + 0.5);
            }
    // One output value from the line `at(i)` of `length` inputs.
    const auto kernel = [](int length, double scale, int o, const auto& at) {
        const double stretch = std::max(scale, 1.0), centre = (o + 0.5) * scale;
        double sum = 0, weights = 0;
        for (int i = static_cast<int>(std::floor(centre - 3 * stretch)) - 1; i <= static_cast<int>(std::ceil(centre + 3 * stretch)) + 1; ++i) {
            const double w = lanczos3((i + 0.5 - centre) / stretch);
            sum += w * at(std::clamp(i, 0, length - 1));
            weights += w;
        }
        return std::clamp(std::floor(sum / weights + 0.5), 0.0, 255.0);
    };
    const double scale_x = static_cast<double>(image.width()) / size.width / sx, scale_y = static_cast<double>(image.height()) / size.height / sy;
    const auto pass_down = [&](Plane& in) {
        Plane out { in.width, size.height, std::vector<double>(static_cast<std::size_t>(in.width) * size.height * channels) };
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                for (int ch = 0; ch < channels; ++ch)
                    out.at(x, y, ch, channels) = kernel(in.height, scale_y, y, [&](int i) { return in.at(x, i, ch, channels); });
        return out;
    };
    const auto pass_across = [&](Plane& in) {
        Plane out { size.width, in.height, std::vector<double>(static_cast<std::size_t>(size.width) * in.height * channels) };
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                for (int ch = 0; ch < channels; ++ch)
                    out.at(x, y, ch, channels) = kernel(in.width, scale_x, x, [&](int i) { return in.at(i, y, ch, channels); });
        return out;
    };
    const bool enlarging = size.width >= image.width() && size.height >= image.height();
    Plane done = enlarging ? [&] { Plane half = pass_across(shrunk); return pass_down(half); }() : [&] { Plane half = pass_down(shrunk); return pass_across(half); }();
    Image out(size.width, size.height, image.mode());
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            for (int ch = 0; ch < channels; ++ch)
                out.pixel(x, y)[ch] = static_cast<std::uint8_t>(done.at(x, y, ch, channels));
    return out;
}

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

TEST(Lanczos, TheTapsSumToOneAndStayInsideTheLine)
{
    struct Case {
        int length;
        double scale;
        int count; // ⌈6 × max(scale, 1)⌉ + 1
    };
    for (const Case c : { Case { 50, 0.25, 7 }, Case { 50, 1.0, 7 }, Case { 50, 2.0, 13 }, Case { 7, 2.9, 19 }, Case { 3, 40.0, 241 } }) {
        const detail::LanczosTaps taps = detail::lanczos_taps(c.length, c.scale, 0, 9);
        ASSERT_EQ(taps.count, c.count) << c.scale;
        for (int o = 0; o < 9; ++o) {
            int sum = 0;
            for (int k = 0; k < taps.count; ++k) {
                const std::size_t at = static_cast<std::size_t>(o) * taps.count + k;
                sum += taps.weights[at];
                EXPECT_GE(taps.index[at], 0);
                EXPECT_LT(taps.index[at], c.length);
            }
            EXPECT_EQ(sum, 1 << detail::LANCZOS_WEIGHT_BITS) << c.scale << " output " << o;
        }
    }
    // A later part's taps are the whole line's from there on.
    const detail::LanczosTaps all = detail::lanczos_taps(300, 2.7, 0, 100), part = detail::lanczos_taps(300, 2.7, 60, 40);
    EXPECT_TRUE(std::equal(part.weights.begin(), part.weights.end(), all.weights.begin() + 60 * all.count));
    EXPECT_TRUE(std::equal(part.index.begin(), part.index.end(), all.index.begin() + 60 * all.count));
}

TEST(Lanczos, TheBoxShrinksByWholeFactorsLeavingTheKernelTwoToFour)
{
    struct Case {
        int from, to, shrink;
    };
    for (const Case c : { Case { 100, 100, 1 }, Case { 100, 400, 1 }, Case { 399, 100, 1 }, Case { 400, 100, 2 }, Case { 599, 100, 2 },
             Case { 600, 100, 3 }, Case { 20000, 640, 15 }, Case { 5000000, 1, 1024 } })
        EXPECT_EQ(detail::box_shrink_factor(c.from, c.to), c.shrink) << c.from << " to " << c.to;
}

TEST(Lanczos, AFlatImageStaysFlatAtEverySizeAndMode)
{
    for (auto [mode, width, height] : { std::tuple { Mode::RGB, 480, 540 }, { Mode::L, 97, 61 }, { Mode::RGBA, 1100, 825 }, { Mode::RGB, 7, 3 } }) {
        const Image flat = new_image(width, height, mode, { 255, 13, 254, 140 });
        // A strong reduction box-shrinks with a last block past the edge, and its kernel reads many taps
        // whose rounded weights alone would not sum to one; one side enlarged and the other reduced.
        for (Size size : { Size { width / 2, height / 2 }, Size { 1, 1 }, Size { width - 1, height }, Size { (width + 2) / 3, (height + 4) / 5 },
                 Size { std::max(1, width / 23), std::max(1, height / 23) }, Size { width * 2 + 1, std::max(1, height / 7) } }) {
            const Image reduced = whole(flat, size);
            ASSERT_EQ(reduced.width(), size.width);
            ASSERT_EQ(reduced.height(), size.height);
            for (std::size_t i = 0; i < reduced.byte_size(); ++i)
                ASSERT_EQ(reduced.data()[i], flat.data()[i % static_cast<std::size_t>(flat.channels())])
                    << static_cast<int>(mode) << " " << size.width << " x " << size.height << " at " << i;
        }
    }
}

TEST(Lanczos, AnEdgeStaysCentredAndTheSameSizeIsACopy)
{
    // Black left half, white right half, reduced by 2, by 5 and by 9 (box-shrunk by 2 and 4 first):
    // the two columns beside the edge mirror each other, as they do only when every output is
    // centred on its own input span.
    for (int factor : { 2, 5, 9 }) {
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

TEST(Lanczos, APartIsExactlyThatPartOfTheWholeResult)
{
    struct Case {
        const char* why;
        Size image;
        Mode mode;
        Size size;
    };
    const Case cases[] = {
        { "reduced by 1.3", { 401, 333 }, Mode::RGB, { 308, 256 } },
        { "reduced by 3.7, grey", { 777, 555 }, Mode::L, { 210, 150 } },
        { "exactly 4 times", { 1200, 1600 }, Mode::RGB, { 300, 400 } },
        { "7.3 times, odd sides", { 1999, 1237 }, Mode::RGB, { 273, 169 } },
        { "10 times, with alpha", { 1411, 2003 }, Mode::RGBA, { 141, 200 } },
        { "20 times", { 2501, 3333 }, Mode::RGB, { 125, 166 } },
        { "5.9 times, a long strip", { 3001, 257 }, Mode::L, { 508, 43 } },
        { "enlarged across, reduced down", { 90, 600 }, Mode::RGB, { 301, 77 } },
        { "enlarged", { 157, 211 }, Mode::RGBA, { 628, 844 } },
        // Right after the case above on the same thread, parts of the same columns (the thin one at
        // 5) of another enlargement: each with its own taps, not the last ones computed.
        { "enlarged 2.09 times, as a card side", { 253, 160 }, Mode::RGB, { 528, 328 } },
        { "enlarged 2.09 times, wider", { 301, 160 }, Mode::RGB, { 628, 328 } },
    };
    for (const Case& c : cases) {
        const Image image = page_like(c.image.width, c.image.height, c.mode);
        const Image all = whole(image, c.size);
        const Size s = c.size;
        for (const Box& region : { Box { s.width / 3, s.height / 4, s.width / 3 + 37, s.height / 4 + 29 }, Box { s.width - 23, s.height - 17, s.width, s.height },
                 Box { 0, s.height / 2, 1, s.height / 2 + 1 }, Box { 0, 0, s.width, 9 }, Box { 5, 0, 6, s.height } }) {
            const std::string where = std::string(c.why) + " region " + std::to_string(region.left) + "," + std::to_string(region.top);
            auto part = resize_region(image, c.size, region);
            ASSERT_TRUE(part.ok()) << where << ": " << part.message();
            auto expected = crop(all, region);
            ASSERT_TRUE(expected.ok());
            EXPECT_TRUE(same_pixels(*part, *expected)) << where;
        }
    }
}

// A page drawn in bands asks for the same columns of the same enlargement again and again, and the
// taps across are kept for that; parts asked for one after the other on one thread, each alike to
// the one before in all but one of input width, scale, first column and width, each get their own.
TEST(Lanczos, EachPartOfAnEnlargementGetsItsOwnTapsWhateverWasAskedBefore)
{
    struct Step {
        const char* why;
        int input_width; // the input is this wide and 50 rows high, enlarged 4 times down
        int width;       // enlarged to this width
        Box part;        // within width × 200
    };
    const Step steps[] = {
        { "eight columns at the left", 157, 628, { 0, 0, 8, 200 } },
        { "the same of another scale, same input", 157, 400, { 0, 0, 8, 200 } },
        { "eight columns at the first one's right edge", 157, 628, { 620, 0, 628, 200 } },
        { "the same scale and columns of a wider input, inside it", 314, 1256, { 620, 0, 628, 200 } },
        { "one column", 157, 628, { 0, 0, 1, 200 } },
        { "every column from the same first one", 157, 628, { 0, 0, 628, 3 } },
        { "eight columns further in", 157, 628, { 300, 0, 308, 200 } },
    };
    auto input = [](int width) { return page_like(width, 50, Mode::RGB); };
    // The whole results, each on a thread of its own: no taps kept from anything else.
    std::vector<Image> expected;
    for (const Step& step : steps)
        std::thread([&] {
            auto cut = crop(whole(input(step.input_width), { step.width, 200 }), step.part);
            expected.push_back(std::move(*cut));
        }).join();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        auto part = resize_region(input(step.input_width), { step.width, 200 }, step.part);
        ASSERT_TRUE(part.ok()) << step.why << ": " << part.message();
        EXPECT_TRUE(same_pixels(*part, expected[i])) << step.why;
    }
}

TEST(Lanczos, ItsResultIsItsArithmeticComputedTheSlowWayWithinTheRoundingOfItsWeights)
{
    struct Case {
        Size image;
        Mode mode;
        Size size;
    };
    // Weights of 14 bits move a pass's value by at most a level from the exact kernel's, and the
    // second pass carries the first one's level on: at most two, and seldom more than none.
    for (const Case c : { Case { { 240, 180 }, Mode::RGB, { 120, 90 } }, Case { { 333, 211 }, Mode::L, { 90, 57 } },
             Case { { 401, 257 }, Mode::RGBA, { 40, 25 } }, Case { { 90, 300 }, Mode::RGB, { 301, 37 } }, Case { { 37, 29 }, Mode::RGB, { 100, 80 } },
             // Colour box-shrunk across by 2, 3, 4 and 5 (each width its own loop), the last block past the edge.
             Case { { 403, 120 }, Mode::RGB, { 90, 40 } }, Case { { 500, 200 }, Mode::RGB, { 75, 30 } }, Case { { 613, 170 }, Mode::RGB, { 70, 20 } },
             Case { { 701, 230 }, Mode::RGB, { 60, 20 } } }) {
        const Image image = page_like(c.image.width, c.image.height, c.mode);
        const Image ours = whole(image, c.size), slow = slow_resample(image, c.size);
        std::size_t off = 0;
        for (std::size_t i = 0; i < ours.byte_size(); ++i)
            off += ours.data()[i] != slow.data()[i];
        EXPECT_LE(largest_difference(ours, slow), 2) << c.image.width << " to " << c.size.width;
        EXPECT_LT(off * 100, ours.byte_size()) << c.image.width << " to " << c.size.width << ": under 1 % of the values off at all";
    }
}

// The two passes over the 14-bit taps written plainly, one tap at a time, for reductions by less
// than 4 (no box shrink): whatever way the loops add them up, the sums are whole numbers and the
// result must be this one exactly.
Image plain_passes(const Image& image, Size size)
{
    const int channels = image.channels(), width = image.width();
    const auto across = detail::lanczos_taps(width, static_cast<double>(width) / size.width, 0, size.width);
    const auto down = detail::lanczos_taps(image.height(), static_cast<double>(image.height()) / size.height, 0, size.height);
    const auto level = [](long long sum) { return static_cast<std::uint8_t>(std::clamp((sum + (1 << 13)) >> 14, 0LL, 255LL)); };
    Image out(size.width, size.height, image.mode());
    std::vector<std::uint8_t> low(static_cast<std::size_t>(width) * channels);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                long long sum = 0;
                for (int k = 0; k < down.count; ++k) {
                    const std::size_t t = static_cast<std::size_t>(y) * down.count + k;
                    sum += down.weights[t] * image.pixel(x, down.index[t])[c];
                }
                low[static_cast<std::size_t>(x) * channels + c] = level(sum);
            }
        for (int x = 0; x < size.width; ++x)
            for (int c = 0; c < channels; ++c) {
                long long sum = 0;
                for (int k = 0; k < across.count; ++k) {
                    const std::size_t t = static_cast<std::size_t>(x) * across.count + k;
                    sum += across.weights[t] * low[static_cast<std::size_t>(across.index[t]) * channels + c];
                }
                out.pixel(x, y)[c] = level(sum);
            }
    }
    return out;
}

TEST(Lanczos, AReductionIsItsIntegerPassesExactly)
{
    struct Case {
        Size image;
        Mode mode;
        Size size;
    };
    // The slider enhancer's copy into three views (13, 9 and 10 taps across: odd and even counts),
    // a face photo into its preview, every mode, a reduction of one side only, and lines one pixel
    // wide and one pixel high.
    for (const Case c : { Case { { 1100, 825 }, Mode::RGB, { 580, 435 } }, Case { { 1100, 825 }, Mode::RGB, { 933, 700 } },
             Case { { 1100, 825 }, Mode::RGB, { 800, 600 } }, Case { { 97, 61 }, Mode::RGBA, { 70, 44 } },
             Case { { 480, 540 }, Mode::RGB, { 240, 270 } }, Case { { 97, 61 }, Mode::RGBA, { 50, 40 } }, Case { { 97, 61 }, Mode::L, { 60, 30 } },
             Case { { 300, 200 }, Mode::RGB, { 300, 90 } }, Case { { 3, 40 }, Mode::RGB, { 1, 20 } }, Case { { 40, 3 }, Mode::RGB, { 20, 1 } } }) {
        const Image image = photo_like(c.image.width, c.image.height, c.mode);
        auto reduced = reduce_lanczos(image, c.size);
        ASSERT_TRUE(reduced.ok()) << reduced.message();
        EXPECT_TRUE(same_pixels(*reduced, plain_passes(image, c.size))) << c.image.width << " x " << c.image.height << " to " << c.size.width << " x " << c.size.height;
    }
}

TEST(Lanczos, PhotosAndPagesComeOutAsTheLibrarysLanczosGivesThemWithinItsRounding)
{
    // Measured: a photo within 2 levels everywhere, under 0.5 % of its values beyond one. A page's
    // text edges differ more: the library's pass down runs through its vector code with weights of 6
    // bits (within 9 levels, up to 22 % of the values beyond one, 0.9 on average); with its plain
    // code (12 bits, as a library built without the vector code runs) within 6, under 0.4 % beyond
    // one. Its box shrink rounds each axis on its own and runs across after its pass down.
    struct Case {
        const char* what;
        Image image;
        int worst;          // the largest difference allowed, in levels
        double beyond_one;  // the share of values allowed more than one level off
        double mean;        // the mean difference allowed, in levels
    };
    Case cases[] = {
        { "photo", photo_like(1100, 825, Mode::RGB), 2, 0.005, 0.5 },
        { "page", page_like(2411, 3203, Mode::RGB), 10, 0.25, 1.0 },
    };
    for (const Case& c : cases)
        for (double factor : { 1.3, 1.96, 2.0, 3.7, 4.0, 4.3, 5.0, 7.7, 10.0, 13.0, 20.0 }) {
            const Size size { static_cast<int>(c.image.width() / factor), static_cast<int>(c.image.height() / factor) };
            const Image ours = whole(c.image, size);
            auto library = resize(c.image, size.width, size.height, Resample::Lanczos);
            ASSERT_TRUE(library.ok());
            int worst = 0;
            std::size_t beyond_one = 0, total = 0;
            for (std::size_t i = 0; i < ours.byte_size(); ++i) {
                const int d = std::abs(ours.data()[i] - library->data()[i]);
                worst = std::max(worst, d);
                beyond_one += d > 1;
                total += d;
            }
            EXPECT_LE(worst, c.worst) << c.what << " / " << factor;
            EXPECT_LE(static_cast<double>(beyond_one) / ours.byte_size(), c.beyond_one) << c.what << " / " << factor;
            EXPECT_LE(static_cast<double>(total) / ours.byte_size(), c.mean) << c.what << " / " << factor;
        }
}

TEST(Lanczos, RefusesToEnlargeAndEmptySizes)
{
    const Image photo = make_pattern(20, 10, Mode::RGB);
    EXPECT_FALSE(reduce_lanczos(photo, { 21, 10 }).ok());
    EXPECT_FALSE(reduce_lanczos(photo, { 10, 0 }).ok());
    EXPECT_FALSE(reduce_lanczos(photo, { 0, 10 }).ok());
    EXPECT_FALSE(reduce_lanczos(Image(), { 1, 1 }).ok());
}

} // namespace
