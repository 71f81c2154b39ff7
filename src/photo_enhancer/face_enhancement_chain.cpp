#include "photo_enhancer/face_enhancement_chain.hpp"

#include "imaging/color.hpp"
#include "imaging/enhance.hpp"
#include "imaging/pixel_maps.hpp"
#include "imaging/vector_clones.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace kestrolane {

using imaging::Image;

std::array<std::uint8_t, 256> gamma_table(double gamma)
{
    double inv_gamma = 1.0 / std::max(gamma, 0.1);
    std::array<std::uint8_t, 256> table {};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(std::pow(i / 255.0, inv_gamma) * 255.0);
    return table;
}

Image apply_gamma_correction(Image img, double gamma)
{
    auto curve = gamma_table(gamma);
    // The same curve for red, green and blue; any other kind of image gets the 256 entries as they are.
    std::vector<std::uint8_t> table(img.mode() == imaging::Mode::RGB ? 768 : 256);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = curve[i % 256];
    auto mapped = imaging::apply_lut(img, table);
    if (!mapped)
        return img;
    return std::move(mapped).value();
}

int sharpen_percent(double sharp) { return static_cast<int>(sharp * 100.0); }

namespace {

// round(d × factor), half up, for every difference d = −255..255 of a value from its grey level.
std::array<int, 511> scaled_differences(double factor)
{
    std::array<int, 511> steps {};
    for (int d = -255; d <= 255; ++d)
        steps[d + 255] = static_cast<int>(std::floor(d * factor + 0.5));
    return steps;
}

// Steps 2 to 5 on an RGB photo in two passes instead of one per step, with the arithmetic of
// imaging's autocontrast, apply_lut, enhance_contrast and enhance_color: auto-contrast and gamma are
// both maps of single levels and fold into one table per channel; contrast needs the mean grey
// of that result, which the first pass sums on the way; contrast and colour share the second pass.
Image tone_and_colour(const Image& original, const FaceSettings& settings)
{
    auto curve = gamma_table(settings.shadow);
    auto stretch = imaging::autocontrast_table(original, AUTOCONTRAST_CUTOFF);
    std::array<std::uint8_t, 768> levels;
    for (int i = 0; i < 768; ++i)
        levels[i] = curve[stretch ? (*stretch)[i] : i % 256];

    Image img(original.width(), original.height(), imaging::Mode::RGB);
    const std::uint8_t* __restrict from = original.data();
    std::uint8_t* __restrict to = img.data();
    std::size_t size = img.byte_size();
    unsigned long long grey_sum = 0;
    for (std::size_t i = 0; i < size; i += 3) {
        std::uint8_t r = levels[from[i]], g = levels[256 + from[i + 1]], b = levels[512 + from[i + 2]];
        to[i] = r;
        to[i + 1] = g;
        to[i + 2] = b;
        grey_sum += imaging::grey_level(r, g, b);
    }

    double pixels = static_cast<double>(img.width()) * img.height();
    auto contrast = imaging::contrast_table(pixels > 0 ? grey_sum / pixels : 0.0, settings.contrast);
    // Colour: one table by (grey level, value), so that the pass makes no arithmetic per value.
    auto saturate = scaled_differences(settings.color);
    std::vector<std::uint8_t> colour(256 * 256);
    for (int grey = 0; grey < 256; ++grey)
        for (int v = 0; v < 256; ++v)
            colour[static_cast<std::size_t>(grey) * 256 + v] = static_cast<std::uint8_t>(std::clamp(grey + saturate[v - grey + 255], 0, 255));
    for (std::size_t i = 0; i < size; i += 3) {
        std::uint8_t r = contrast[to[i]], g = contrast[to[i + 1]], b = contrast[to[i + 2]];
        const std::uint8_t* row = colour.data() + static_cast<std::size_t>(imaging::grey_level(r, g, b)) * 256;
        to[i] = row[r];
        to[i + 1] = row[g];
        to[i + 2] = row[b];
    }
    return img;
}

// The same steps one operation at a time, for the grey and alpha photos no caller passes.
Image tone_and_colour_stepwise(const Image& original, const FaceSettings& settings)
{
    Image img = original.copy();
    // Auto-contrast is defined for grey and RGB only; anything else goes on as it came.
    if (auto stretched = imaging::autocontrast(img, AUTOCONTRAST_CUTOFF))
        img = std::move(stretched).value();
    img = apply_gamma_correction(std::move(img), settings.shadow);
    img = imaging::enhance_contrast(img, settings.contrast);
    return imaging::enhance_color(img, settings.color);
}

} // namespace

util::Result<Image> enhance_face(const Image& original_face, const FaceSettings& settings)
{
    try {
        Image img = original_face.mode() == imaging::Mode::RGB ? tone_and_colour(original_face, settings)
                                                                : tone_and_colour_stepwise(original_face, settings);
        if (settings.smooth > 0.0) {
            auto blurred = imaging::gaussian_blur(img, settings.smooth * SMOOTH_RADIUS_PER_UNIT);
            if (!blurred)
                return blurred.error();
            auto mixed = imaging::blend(img, *blurred, std::min(settings.smooth, 1.0));
            if (!mixed)
                return mixed.error();
            img = std::move(mixed).value();
        }
        // A slider just above zero gives 0 per cent, a mask that changes nothing: skipping it is the same.
        if (int percent = sharpen_percent(settings.sharp); settings.sharp > 0.0 && percent != 0) {
            auto sharpened = imaging::unsharp_mask(img, SHARPEN_RADIUS, percent, SHARPEN_THRESHOLD);
            if (!sharpened)
                return sharpened.error();
            img = std::move(sharpened).value();
        }
        return img;
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory to enhance the photo.");
    }
}

namespace {

constexpr int kWeightBits = 14; // each output's weights sum to exactly 1 << 14

double lanczos3(double x)
{
    x = std::abs(x);
    if (x < 1e-9)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The input positions one output position of a reduction reads, and their fixed-point weights.
struct Taps {
    int first = 0;
    std::vector<std::int16_t> weights; // 14-bit fractions; 16 bits let the row pass multiply 8 lanes at once
};

std::vector<Taps> lanczos_taps(int in_size, int out_size)
{
    double scale = static_cast<double>(in_size) / out_size;
    double stretch = std::max(scale, 1.0); // a reduction widens the kernel by its factor
    double support = 3.0 * stretch;
    std::vector<Taps> all(static_cast<std::size_t>(out_size));
    for (int i = 0; i < out_size; ++i) {
        double centre = (i + 0.5) * scale;
        int left = std::max(0, static_cast<int>(std::floor(centre - support)));
        int right = std::min(in_size, static_cast<int>(std::ceil(centre + support)));
        std::vector<double> exact;
        double sum = 0;
        for (int x = left; x < right; ++x)
            sum += exact.emplace_back(lanczos3((x + 0.5 - centre) / stretch));
        Taps& taps = all[static_cast<std::size_t>(i)];
        taps.first = left;
        int total = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < exact.size(); ++k) {
            total += taps.weights.emplace_back(static_cast<std::int16_t>(std::lround(exact[k] / sum * (1 << kWeightBits))));
            if (exact[k] > exact[largest])
                largest = k;
        }
        taps.weights[largest] = static_cast<std::int16_t>(taps.weights[largest] + (1 << kWeightBits) - total); // flat stays flat
    }
    return all;
}

std::uint8_t to_level(std::int32_t sum) { return static_cast<std::uint8_t>(std::clamp((sum + (1 << (kWeightBits - 1))) >> kWeightBits, 0, 255)); }

// A Lanczos-3 reduction in two fixed-point passes, rows first: done here rather than by the image
// library's resampler, whose set-up alone costs more on a face photo than the whole reduction, and
// the preview is redrawn on every slider movement.
// Integer multiply-adds only: built for AVX2 too (picked at load time), the same result bit for bit.
KL_AVX2_CLONES Image reduce_lanczos(const Image& image, imaging::Size size)
{
    auto rows = lanczos_taps(image.height(), size.height);
    auto columns = lanczos_taps(image.width(), size.width);
    int channels = image.channels();
    std::size_t stride = image.stride();
    Image low(image.width(), size.height, image.mode());
    std::vector<std::int32_t> sums(stride);
    for (int y = 0; y < size.height; ++y) {
        const Taps& taps = rows[static_cast<std::size_t>(y)];
        std::int32_t* __restrict sum = sums.data();
        std::fill(sum, sum + stride, 0);
        for (std::size_t k = 0; k < taps.weights.size(); ++k) {
            const std::uint8_t* __restrict from = image.row(taps.first + static_cast<int>(k));
            std::int16_t weight = taps.weights[k];
            for (std::size_t i = 0; i < stride; ++i)
                sum[i] += weight * static_cast<std::int16_t>(from[i]);
        }
        std::uint8_t* __restrict to = low.row(y);
        for (std::size_t i = 0; i < stride; ++i)
            to[i] = to_level(sum[i]);
    }
    Image out(size.width, size.height, image.mode());
    for (int y = 0; y < size.height; ++y) {
        const std::uint8_t* from = low.row(y);
        std::uint8_t* to = out.row(y);
        for (int x = 0; x < size.width; ++x) {
            const Taps& taps = columns[static_cast<std::size_t>(x)];
            if (channels == 3) { // the photos the enhancer is given: one weight for all three values
                const std::uint8_t* p = from + static_cast<std::size_t>(taps.first) * 3;
                std::int32_t r = 0, g = 0, b = 0;
                for (std::size_t k = 0; k < taps.weights.size(); ++k, p += 3) {
                    std::int32_t weight = taps.weights[k];
                    r += weight * p[0];
                    g += weight * p[1];
                    b += weight * p[2];
                }
                *to++ = to_level(r);
                *to++ = to_level(g);
                *to++ = to_level(b);
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                const std::uint8_t* p = from + static_cast<std::size_t>(taps.first) * channels + c;
                std::int32_t sum = 0;
                for (std::size_t k = 0; k < taps.weights.size(); ++k, p += channels)
                    sum += taps.weights[k] * *p;
                *to++ = to_level(sum);
            }
        }
    }
    return out;
}

} // namespace

util::Result<Image> face_preview(const Image& enhanced)
{
    imaging::Size size = imaging::thumbnail_size({ enhanced.width(), enhanced.height() }, FACE_PREVIEW_BOX);
    try {
        if (enhanced.empty() || size == imaging::Size { enhanced.width(), enhanced.height() })
            return enhanced.copy();
        return reduce_lanczos(enhanced, size);
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory for the preview.");
    }
}

} // namespace kestrolane
