#include "photo_enhancer/face_enhancement_chain.hpp"

#include "imaging/color.hpp"
#include "imaging/enhance.hpp"
#include "imaging/lanczos.hpp"
#include "imaging/parallel.hpp"
#include "imaging/pixel_maps.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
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

// Steps 2 to 5 on an RGB photo in one read of the photo and one pass that writes, with the
// arithmetic of imaging's autocontrast, apply_lut, enhance_contrast and enhance_color: auto-contrast,
// gamma and contrast are all maps of single levels and fold into one table per channel; contrast
// needs the mean grey after the first two, which a pass that only reads sums through their table,
// so that the result is written once, by the pass that applies all four.
Image tone_and_colour(const Image& original, const FaceSettings& settings)
{
    auto curve = gamma_table(settings.shadow);
    auto stretch = imaging::autocontrast_table(original, AUTOCONTRAST_CUTOFF);
    std::array<std::uint8_t, 768> levels;
    for (int i = 0; i < 768; ++i)
        levels[i] = curve[stretch ? (*stretch)[i] : i % 256];

    const int width = original.width();
    // Rows on the worker threads; the grey sum is a whole number, so the order it is added in is free.
    std::atomic<unsigned long long> grey_total { 0 };
    imaging::detail::parallel_rows(original.height(), original.byte_size(), [&](int first, int last) {
        unsigned long long grey_sum = 0;
        for (int y = first; y < last; ++y) {
            const std::uint8_t* __restrict from = original.row(y);
            for (int i = 0; i < width * 3; i += 3)
                grey_sum += imaging::grey_level(levels[from[i]], levels[256 + from[i + 1]], levels[512 + from[i + 2]]);
        }
        grey_total += grey_sum;
    });

    double pixels = static_cast<double>(original.width()) * original.height();
    auto contrast = imaging::contrast_table(pixels > 0 ? grey_total.load() / pixels : 0.0, settings.contrast);
    std::array<std::uint8_t, 768> tones;
    for (int i = 0; i < 768; ++i)
        tones[i] = contrast[levels[i]];
    // Colour: one table by (grey level, value), so that the pass makes no arithmetic per value.
    auto saturate = scaled_differences(settings.color);
    std::vector<std::uint8_t> colour(256 * 256);
    for (int grey = 0; grey < 256; ++grey)
        for (int v = 0; v < 256; ++v)
            colour[static_cast<std::size_t>(grey) * 256 + v] = static_cast<std::uint8_t>(std::clamp(grey + saturate[v - grey + 255], 0, 255));
    Image img = Image::for_overwrite(original.width(), original.height(), imaging::Mode::RGB); // the pass writes every value
    imaging::detail::parallel_rows(img.height(), img.byte_size(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const std::uint8_t* __restrict from = original.row(y);
            std::uint8_t* __restrict to = img.row(y);
            for (int i = 0; i < width * 3; i += 3) {
                std::uint8_t r = tones[from[i]], g = tones[256 + from[i + 1]], b = tones[512 + from[i + 2]];
                const std::uint8_t* row = colour.data() + static_cast<std::size_t>(imaging::grey_level(r, g, b)) * 256;
                to[i] = row[r];
                to[i + 1] = row[g];
                to[i + 2] = row[b];
            }
        }
    });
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
            auto mixed = imaging::blur_blend(img, settings.smooth * SMOOTH_RADIUS_PER_UNIT, std::min(settings.smooth, 1.0));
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

util::Result<Image> face_preview(const Image& enhanced)
{
    imaging::Size size = imaging::thumbnail_size({ enhanced.width(), enhanced.height() }, FACE_PREVIEW_BOX);
    try {
        if (enhanced.empty() || size == imaging::Size { enhanced.width(), enhanced.height() })
            return enhanced.copy();
        // Our own reduction rather than the library's resampler, whose set-up alone costs more on a
        // face photo than the whole reduction, and the preview is redrawn on every slider movement.
        return imaging::reduce_lanczos(enhanced, size);
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory for the preview.");
    }
}

} // namespace kestrolane
