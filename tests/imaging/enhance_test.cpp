/*
 * Holds the tone, sharpness, blur and blend operations to exact byte values, so a change in
 * rounding shows up as a failure. Small hand-built rows carry results that can be worked out on
 * paper. Generated patterns are compared with a slower reference: the same work done as separate
 * calls, or plain_sharpness and plain_blur, which spell the arithmetic out value by value. The
 * separate brightness, contrast and colour calls are themselves the reference for the one-pass
 * chains, so a fault in one of them shows in several tests. Operations that can refuse their input
 * return a result whose ok() tells whether it holds an image.
 */
#include "imaging/enhance.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pixel_maps.hpp"
#include "imaging_fixtures.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <gtest/gtest.h>
#include <vector>

using namespace imaging;
using imaging::testing::make_pattern;
using imaging::testing::same_pixels;

namespace {

// Lays the values out as a one-row grey image, so byte i of data() is the pixel in column i.
// Values must lie in 0..255, since the cast to a byte would wrap others.
Image grey_from(const std::vector<int>& values)
{
    Image image(static_cast<int>(values.size()), 1, Mode::L);
    for (std::size_t i = 0; i < values.size(); ++i)
        image.data()[i] = static_cast<std::uint8_t>(values[i]);
    return image;
}

// The face enhancer's tone curve, built the way that tool builds it, run through apply_lut.
TEST(Lut, CarriesTheShadowCurveTable)
{
    // Each entry field is the output expected for that input level. At gamma 0.5 the curve squares
    // its input, so level 64 gives 64 × 64 / 255 = 16.06 and entry64 is 16.
    struct Case {
        double gamma;
        int entry1, entry64, entry128, entry192, entry254, entry255;
    };
    const Case cases[] = {
        { 0.5, 0, 16, 64, 144, 253, 255 },
        { 1.0, 1, 64, 128, 192, 254, 255 },
        { 1.45, 5, 98, 158, 209, 254, 255 },
        { 2.5, 27, 146, 193, 227, 254, 255 },
        { 0.1, 0, 0, 0, 14, 245, 255 },
    };
    Image levels = grey_from({ 1, 64, 128, 192, 254, 255 });
    // Conversion gives each pixel three equal channels, so one expected value serves all of them.
    Image rgb = convert(levels, Mode::RGB);
    for (const auto& c : cases) {
        // The 768 entries are three tables of 256 back to back, one for each channel, here all
        // with the same curve.
        std::vector<std::uint8_t> table(768);
        // The cast truncates instead of rounding: at gamma 0.5 level 192 comes to 144.56 and the
        // table holds 144.
        for (int i = 0; i < 256; ++i)
            table[i] = table[256 + i] = table[512 + i] = static_cast<std::uint8_t>(std::pow(i / 255.0, 1.0 / c.gamma) * 255);
        auto mapped = apply_lut(rgb, table);
        ASSERT_TRUE(mapped.ok());
        const int expected[] = { c.entry1, c.entry64, c.entry128, c.entry192, c.entry254, c.entry255 };
        for (int x = 0; x < 6; ++x)
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_EQ(mapped->pixel(x, 0)[channel], expected[x]) << "gamma " << c.gamma << " entry " << int(levels.data()[x]);
    }
}

TEST(Autocontrast, SetsAsideTheCutoffAtEachEndThenStretches)
{
    // 1000 pixels at 0.5 %: 5 are set aside at each end.
    std::vector<int> values(1000, 150);
    values[0] = values[1] = values[2] = 0;  // 3 at level 0 ...
    for (int i = 3; i < 7; ++i)
        values[i] = 50; // ... and 2 of these 4 are taken from level 50, which keeps 2
    values[7] = 100;
    for (int i = 990; i < 1000; ++i)
        values[i] = 250; // 10 at the top: 5 remain at 250
    // The cut leaves lo = 50 and hi = 250, so a level v becomes (v − 50) × 255 / 200, and levels
    // below 50 clamp to 0.
    auto stretched = autocontrast(grey_from(values), 0.5);
    ASSERT_TRUE(stretched.ok());
    EXPECT_EQ(stretched->data()[0], 0);   // below lo
    EXPECT_EQ(stretched->data()[3], 0);   // lo = 50
    EXPECT_EQ(stretched->data()[7], 63);  // (100 − 50) × 255 / 200 = 63.75, truncated
    EXPECT_EQ(stretched->data()[8], 127); // 150 → 127.5, truncated
    EXPECT_EQ(stretched->data()[999], 255);
}

TEST(Autocontrast, LeavesFlatAndTinyChannelsAloneAndRefusesAlpha)
{
    // Under 200 pixels nothing is cut at 0.5 %: the range is the full 10..200.
    std::vector<int> ramp;
    // The last step lands exactly on 10 + 198 × 190 / 198 = 200. With 199 pixels, 0.5 % is 0.995
    // of a pixel, which counts as none.
    for (int i = 0; i < 199; ++i)
        ramp.push_back(10 + i * 190 / 198);
    auto small = autocontrast(grey_from(ramp), 0.5);
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small->data()[0], 0);
    EXPECT_EQ(small->data()[198], 255);

    // A single level means lo = hi = 90. The stretch would divide by zero there, so the channel
    // has to come back unchanged.
    Image flat = new_image(30, 30, Mode::RGB, { 90, 90, 90, 255 });
    auto same = autocontrast(flat, 1.0);
    ASSERT_TRUE(same.ok());
    EXPECT_TRUE(same_pixels(*same, flat));

    // A channel whose whole histogram is cut away (hi ≤ lo) is left as it was.
    Image two_levels = grey_from({ 10, 10, 200, 200 });
    // At 50 % two of the four pixels go from each end, which takes both 10s and both 200s and
    // leaves no range to stretch.
    auto kept = autocontrast(two_levels, 50.0);
    ASSERT_TRUE(kept.ok());
    EXPECT_TRUE(same_pixels(*kept, two_levels));

    EXPECT_FALSE(autocontrast(make_pattern(4, 4, Mode::RGBA), 0.5).ok());
}

TEST(Autocontrast, WorksOnEachChannelSeparately)
{
    Image image(256, 1, Mode::RGB);
    for (int x = 0; x < 256; ++x) {
        image.pixel(x, 0)[0] = 77;                              // flat red
        image.pixel(x, 0)[1] = static_cast<std::uint8_t>(64 + x / 2); // green 64..191
        image.pixel(x, 0)[2] = static_cast<std::uint8_t>(x);    // blue already full
    }
    // The ranges are red 77..77, green 64..191 and blue 0..255. One range shared by the channels
    // would be 0..255 and leave green as it was; with its own range green spreads to the full
    // width, while blue has scale 1 and keeps 100 at 100.
    auto stretched = autocontrast(image, 0.0);
    ASSERT_TRUE(stretched.ok());
    EXPECT_EQ(stretched->pixel(100, 0)[0], 77);
    EXPECT_EQ(stretched->pixel(0, 0)[1], 0);
    EXPECT_EQ(stretched->pixel(255, 0)[1], 255);
    EXPECT_EQ(stretched->pixel(100, 0)[2], 100);

    // With a cutoff, each channel sets its own pixels aside, whatever the others hold at their ends.
    // 1000 pixels at 0.5 %: 5 at each end of each channel.
    Image cut(1000, 1, Mode::RGB);
    for (int x = 0; x < 1000; ++x) {
        cut.pixel(x, 0)[0] = static_cast<std::uint8_t>(x < 500 ? 20 : 255); // red: 20 and 255
        cut.pixel(x, 0)[1] = static_cast<std::uint8_t>(x < 3 ? 0 : x < 7 ? 50 : x == 7 ? 100 : x < 990 ? 150 : 250); // green: the grey case above
        cut.pixel(x, 0)[2] = static_cast<std::uint8_t>(x < 5 ? 0 : x >= 995 ? 255 : 100); // blue: nothing left but 100, so kept
    }
    // Red loses 5 of its 500 pixels at each end, so both levels survive and 20..255 is stretched.
    // Blue loses exactly its five 0s and five 255s, which leaves lo = hi = 100, so even those ten
    // pixels keep their values.
    auto each = autocontrast(cut, 0.5);
    ASSERT_TRUE(each.ok());
    // At x = 0, 3, 7, 8, 500 and 999.
    const int expected[][3] = { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 63, 100 }, { 0, 127, 100 }, { 255, 127, 100 }, { 255, 255, 255 } };
    const int at[] = { 0, 3, 7, 8, 500, 999 };
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(each->pixel(at[i], 0)[c], expected[i][c]) << "pixel " << at[i] << " channel " << c;
}

TEST(Factors, TheOnePassToneChainGivesWhatTheThreeCallsGiveInEveryMode)
{
    const double factors[][3] = { { 1.04, 1.08, 1.05 }, { 1.0, 1.0, 1.0 }, { 0.75, 1.35, 0.75 }, { 1.3, 0.75, 1.35 }, { 1.0, 1.2, 1.0 } };
    // The large RGB image is split among threads.
    for (auto [mode, width, height] : { std::tuple { Mode::RGB, 97, 61 }, { Mode::L, 97, 61 }, { Mode::RGBA, 97, 61 }, { Mode::RGB, 1400, 1100 } }) {
        const Image image = make_pattern(width, height, mode);
        for (const auto& f : factors) {
            // Each separate call stores bytes, so its rounding and clamping feed the next one. The
            // one-pass form has to reproduce those steps in this order; multiplying the factors
            // together would drift from these bytes.
            const Image expected = enhance_color(enhance_contrast(enhance_brightness(image, f[0]), f[1]), f[2]);
            EXPECT_TRUE(same_pixels(enhance_tone(image, f[0], f[1], f[2]), expected)) << static_cast<int>(mode) << " " << f[0] << " " << f[1] << " " << f[2];
        }
    }
}

TEST(Factors, OneIsTheExactIdentityAndZeroTheDegenerateImage)
{
    Image photo = make_pattern(16, 12, Mode::RGB);
    // At factor 1 each operation must return the input bytes, so a rounding loss on the way would
    // show here.
    EXPECT_TRUE(same_pixels(enhance_contrast(photo, 1.0), photo));
    EXPECT_TRUE(same_pixels(enhance_brightness(photo, 1.0), photo));
    EXPECT_TRUE(same_pixels(enhance_color(photo, 1.0), photo));
    EXPECT_TRUE(same_pixels(enhance_sharpness(photo, 1.0), photo));

    // Brightness 0 takes every value to 0, and a new Image serves as the black reference because
    // its bytes start at zero.
    EXPECT_TRUE(same_pixels(enhance_brightness(photo, 0.0), Image(16, 12, Mode::RGB)));
    // Contrast works around the mean grey rounded to a whole level, so factor 0 leaves exactly
    // that level in the three channels.
    int mean = static_cast<int>(std::lround(mean_grey(photo)));
    Image flat = enhance_contrast(photo, 0.0);
    EXPECT_EQ(*read_pixel(flat, 3, 3), (Color { std::uint8_t(mean), std::uint8_t(mean), std::uint8_t(mean), 255 }));
    EXPECT_TRUE(same_pixels(enhance_color(photo, 0.0), convert(to_grey(photo), Mode::RGB)));

    // Factor 0 gives the smoothed image itself. Smoothing needs all eight neighbours, so border
    // pixels, such as those in column 0 and the corner (15, 11), are kept as they are.
    Image smooth = enhance_sharpness(photo, 0.0);
    EXPECT_EQ(*read_pixel(smooth, 0, 5), *read_pixel(photo, 0, 5)); // edges untouched
    EXPECT_EQ(*read_pixel(smooth, 15, 11), *read_pixel(photo, 15, 11));
    EXPECT_NE(*read_pixel(smooth, 5, 5), *read_pixel(photo, 5, 5));
}

// Sharpness written the plain way, nine reads per value, to hold the shared-column-sum pass to.
Image plain_sharpness(const Image& image, double factor)
{
    // Starting from a copy keeps the border pixels and alpha, since the loops write interior
    // colour values only. Reads go to image and not to out, so a pixel already sharpened can't
    // enter a neighbour's sum.
    Image out = image.copy();
    const int colours = image.mode() == Mode::L ? 1 : 3;
    for (int y = 1; y < image.height() - 1; ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            for (int c = 0; c < colours; ++c) {
                // The loops below add the centre once more, so it weighs 5 against 1 for each
                // neighbour and the weights total 13.
                int sum = 4 * image.pixel(x, y)[c];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += image.pixel(x + dx, y + dy)[c];
                // Adding 6 before the division by 13 rounds to the nearest level.
                const int smooth = (sum + 6) / 13, v = image.pixel(x, y)[c];
                // A pixel of 200 among neighbours of 100 has sum 1800 and smooth 138. Factor 2
                // makes 138 + 124 = 262, clamped to 255; factor 0.5 makes 138 + 31 = 169. The
                // floor keeps rounding even-handed for negative differences, where a bare cast
                // would cut towards zero.
                out.pixel(x, y)[c] = static_cast<std::uint8_t>(std::clamp(smooth + static_cast<int>(std::floor((v - smooth) * factor + 0.5)), 0, 255));
            }
    return out;
}

TEST(Factors, SharpnessEqualsTheNineReadFormInEveryModeAndSize)
{
    // 2 × 2 and 3 × 1 are all edge; 4000 wide spans more than one stretch of column sums; 1400 × 1100
    // is split among threads.
    for (auto [mode, width, height] : { std::tuple { Mode::RGB, 97, 61 }, { Mode::L, 97, 61 }, { Mode::RGBA, 97, 61 }, { Mode::RGB, 2, 2 },
             { Mode::L, 3, 1 }, { Mode::RGB, 3, 3 }, { Mode::RGBA, 4000, 5 }, { Mode::L, 4000, 4 }, { Mode::RGB, 1400, 1100 } }) {
        const Image image = make_pattern(width, height, mode);
        for (double factor : { 0.0, 0.5, 1.18, 2.0 }) {
            const Image expected = plain_sharpness(image, factor);
            EXPECT_TRUE(same_pixels(enhance_sharpness(image, factor), expected)) << static_cast<int>(mode) << " " << width << " x " << height << " factor " << factor;
            // A temporary may be sharpened in its own buffer. The result must still match, so rows
            // that later sums need have to be read before they are overwritten.
            EXPECT_TRUE(same_pixels(enhance_sharpness(image.copy(), factor), expected)) << "in place " << static_cast<int>(mode) << " " << width << " x " << height << " factor " << factor;
        }
    }
}

TEST(Factors, TheFourFactorChainGivesWhatTheFourCallsGiveInEveryModeAndSize)
{
    // The order is brightness, contrast, colour, sharpness. The row of ones must change nothing,
    // and the last row leaves sharpness alone at work.
    const double factors[][4] = { { 1.04, 1.08, 1.05, 1.18 }, { 1.0, 1.0, 1.0, 1.0 }, { 0.75, 1.35, 0.75, 0.5 }, { 1.3, 0.75, 1.35, 2.0 },
        { 1.0, 1.0, 1.0, 0.5 } };
    // 2 × 2 and 3 × 1 are all edge; 1400 × 1100 is split among threads, so bands meet inside it.
    for (auto [mode, width, height] : { std::tuple { Mode::RGB, 97, 61 }, { Mode::L, 97, 61 }, { Mode::RGBA, 97, 61 }, { Mode::RGB, 2, 2 },
             { Mode::RGB, 3, 1 }, { Mode::RGB, 3, 3 }, { Mode::RGB, 1400, 1100 } }) {
        const Image image = make_pattern(width, height, mode);
        for (const auto& f : factors) {
            // Sharpening comes last and reads toned neighbours, so where two bands meet the chain
            // needs toned values from across the seam. This reference works on the whole image and
            // has no seams.
            const Image expected = plain_sharpness(enhance_color(enhance_contrast(enhance_brightness(image, f[0]), f[1]), f[2]), f[3]);
            EXPECT_TRUE(same_pixels(enhance_factors(image, f[0], f[1], f[2], f[3]), expected))
                << static_cast<int>(mode) << " " << width << " x " << height << " " << f[0] << " " << f[1] << " " << f[2] << " " << f[3];
        }
    }
}

TEST(Factors, ContrastSpreadsFromTheRoundedMean)
{
    // Grey levels alone, and the same levels as grey RGB pixels through the one-pass chains, whose
    // mean is summed on their own.
    struct Case {
        std::vector<int> levels;
        int low, high; // what the two levels become at contrast 2
    };
    const Case cases[] = {
        { { 100, 111 }, 94, 116 }, // mean 105.5 rounds to 106: 106 + 2 × (100 − 106), 106 + 2 × (111 − 106)
        { { 100, 110 }, 95, 115 }, // mean exactly 105
    };
    for (const Case& c : cases) {
        const Image grey = grey_from(c.levels);
        const Image rgb = convert(grey, Mode::RGB);
        // The image is 2 × 1 and so all edge: the sharpness factor 1.5 changes nothing and the
        // three results must agree. An unrounded mean of 105.5 would give 94.5 and 116.5, and one
        // truncated to 105 would give 95 and 117.
        for (const Image& spread : { enhance_contrast(grey, 2.0), enhance_tone(rgb, 1.0, 2.0, 1.0), enhance_factors(rgb, 1.0, 2.0, 1.0, 1.5) }) {
            const int channels = spread.channels();
            EXPECT_EQ(spread.data()[0], c.low) << c.levels[0] << ", " << c.levels[1] << " in " << channels << " channels";
            // Pixels are interleaved, so this index is the first byte of the second pixel.
            EXPECT_EQ(spread.data()[channels], c.high) << c.levels[0] << ", " << c.levels[1] << " in " << channels << " channels";
        }
    }
}

TEST(Blur, KeepsFlatAreasAndSizeAndSoftensEdges)
{
    Image flat = new_image(40, 30, Mode::RGB, { 200, 120, 7, 255 });
    // The flat colour survives only if the kernel weights add up to exactly one, which is what the
    // correction on the centre weight in plain_blur is for.
    auto blurred = gaussian_blur(flat, 2.0);
    ASSERT_TRUE(blurred.ok());
    EXPECT_TRUE(same_pixels(*blurred, flat));

    // Columns 0 to 19 are black and 20 to 39 white. At sigma 2 the kernel reaches 6 columns each
    // way, so both sides of the step soften while column 0 still sees only black.
    Image edge = new_image(40, 1, Mode::L, kBlack);
    paste(edge, new_image(20, 1, Mode::L, kWhite), 20, 0);
    auto soft = gaussian_blur(edge, 2.0);
    ASSERT_TRUE(soft.ok());
    EXPECT_GT(soft->data()[19], 0);
    EXPECT_LT(soft->data()[20], 255);
    EXPECT_EQ(soft->data()[0], 0);
}

// The blur written the plain way: the 14-bit kernel from its definition (weights rounded, the
// rounding error on the centre), a direct sum per value in each pass, edges repeated, the horizontal
// pass kept at 8 fraction bits.
Image plain_blur(const Image& image, double sigma)
{
    // The kernel spans three sigmas each way and at least one pixel: sigma 0.3 gives a reach of 1,
    // 2.0 gives 6 and 3.7 gives 12.
    const int reach = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<double> exact;
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        exact.push_back(std::exp(-(i * i) / (2.0 * sigma * sigma)));
        sum += exact.back();
    }
    std::vector<long long> weight;
    long long total = 0;
    for (double e : exact) {
        weight.push_back(std::lround(e / sum * 16384));
        total += weight.back();
    }
    // Weights rounded one by one may not total 16384, and a flat area would then shift in level.
    // At sigma 0.3 they are 63, 16258 and 63, which already add up, so nothing is corrected.
    weight[static_cast<std::size_t>(reach)] += 16384 - total;
    const int w = image.width(), h = image.height(), c = image.channels();
    std::vector<long long> across(static_cast<std::size_t>(w) * h * c);
    auto at = [&](int x, int y, int k) { return (static_cast<std::size_t>(y) * w + x) * c + k; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k) {
                long long s = 0;
                for (int i = -reach; i <= reach; ++i)
                    s += weight[static_cast<std::size_t>(i + reach)] * image.data()[at(std::clamp(x + i, 0, w - 1), y, k)];
                // The sum has 14 fraction bits; adding 32 and dropping 6 bits rounds it to 8.
                // Rounding to whole levels here would lose detail before the vertical pass.
                across[at(x, y, k)] = (s + 32) >> 6;
            }
    Image out(w, h, image.mode());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k) {
                long long s = 0;
                for (int i = -reach; i <= reach; ++i)
                    s += weight[static_cast<std::size_t>(i + reach)] * across[at(x, std::clamp(y + i, 0, h - 1), k)];
                // The 8 bits kept and the 14 of the weights make 22 to drop, and 1 << 21 is the
                // half that rounds. A white area sums to exactly 255 × 2^22, so no clamp is
                // needed.
                out.data()[at(x, y, k)] = static_cast<std::uint8_t>((s + (1 << 21)) >> 22);
            }
    return out;
}

TEST(Blur, EqualsThePlainTwoPassSumInEveryModeAndSize)
{
    // 1 x 1 and 5 x 3 are narrower than the kernel's reach; 2 x 300 is many chunks of rows on a
    // sliver; 700 x 500 is split among threads, so chunks meet inside it.
    for (auto [mode, width, height] : { std::tuple { Mode::RGB, 97, 61 }, { Mode::L, 97, 61 }, { Mode::RGBA, 97, 61 }, { Mode::RGB, 1, 1 },
             { Mode::L, 5, 3 }, { Mode::RGB, 2, 300 }, { Mode::RGB, 700, 500 } }) {
        const Image image = make_pattern(width, height, mode);
        for (double sigma : { 0.3, 1.5, 2.0, 3.7 }) {
            auto blurred = gaussian_blur(image, sigma);
            ASSERT_TRUE(blurred.ok());
            EXPECT_TRUE(same_pixels(*blurred, plain_blur(image, sigma))) << static_cast<int>(mode) << " " << width << " x " << height << " sigma " << sigma;
        }
    }
}

TEST(UnsharpMask, ChangesOnlyDifferencesAtOrAboveTheThreshold)
{
    // 300 x 200 is split among threads; alpha is never sharpened.
    for (auto [mode, width, height] : { std::tuple { Mode::RGB, 30, 20 }, { Mode::L, 30, 20 }, { Mode::RGBA, 30, 20 }, { Mode::RGB, 300, 200 } }) {
        Image photo = make_pattern(width, height, mode);
        // A strength of 0 percent adds none of the difference, so the photo must come back byte
        // for byte.
        auto none = unsharp_mask(photo, 1.5, 0, 3);
        ASSERT_TRUE(none.ok());
        EXPECT_TRUE(same_pixels(*none, photo));

        auto blurred = gaussian_blur(photo, 1.5);
        auto sharpened = unsharp_mask(photo, 1.5, 150, 3);
        ASSERT_TRUE(blurred.ok() && sharpened.ok());
        for (std::size_t i = 0; i < photo.byte_size(); ++i) {
            int v = photo.data()[i], d = v - blurred->data()[i];
            // With v = 100, a blurred 98 differs by 2 and v stays. A blurred 97 differs by 3,
            // which meets the threshold, and 100 + 3 × 1.5 = 104.5 rounds to 105. The 1.5 here is
            // the strength of 150 percent.
            int expected = std::abs(d) < 3 ? v : std::clamp(static_cast<int>(std::lround(v + d * 1.5)), 0, 255);
            if (mode == Mode::RGBA && i % 4 == 3)
                expected = v;
            ASSERT_EQ(sharpened->data()[i], expected) << static_cast<int>(mode) << " " << width << " x " << height << " at " << i;
        }
    }
}

TEST(Blend, MixesByAlphaAndRefusesMismatches)
{
    Image a = new_image(2, 2, Mode::RGB, kBlack), b = new_image(2, 2, Mode::RGB, kWhite);
    auto quarter = blend(a, b, 0.25);
    ASSERT_TRUE(quarter.ok());
    // 0.25 × 255 = 63.75 is rounded to 64, where autocontrast would truncate.
    EXPECT_EQ(quarter->data()[0], 64);
    EXPECT_TRUE(same_pixels(*blend(a, b, 1.0), b));
    EXPECT_FALSE(blend(a, new_image(2, 2, Mode::L, kWhite), 0.5).ok());
}

} // namespace
