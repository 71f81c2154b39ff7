#pragma once
// Enhancement: tone stretching, the four blend-with-a-degenerate-image factors, blurs and blending.
// Factors blend the image with a degenerate version of itself: v' = d + f × (v − d), rounded and
// clipped; f = 1 returns the image unchanged, f > 1 strengthens the property. Alpha is never touched.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace imaging {

// Per colour channel: `cutoff_percent` of the pixel count (rounded down) is set aside at each end of
// the histogram, then lo..hi is stretched linearly to 0..255 (truncated); a channel with hi ≤ lo is
// left as it is. Defined for L and RGB; RGBA fails.
util::Result<Image> autocontrast(const Image& image, double cutoff_percent);

// The lookup table autocontrast applies (256 entries per channel, as apply_lut takes it), for a
// caller that folds further per-level maps into the same pass.
util::Result<std::vector<std::uint8_t>> autocontrast_table(const Image& image, double cutoff_percent);

// Contrast: the degenerate image is flat grey at the image's mean grey level, rounded.
Image enhance_contrast(const Image& image, double factor);

// The per-level map enhance_contrast applies to an image whose mean grey level is `mean_grey`.
std::array<std::uint8_t, 256> contrast_table(double mean_grey, double factor);

// Brightness: the degenerate image is black.
Image enhance_brightness(const Image& image, double factor);

// Colour saturation: the degenerate image is the pixel's own grey level.
Image enhance_color(const Image& image, double factor);

// Brightness, then contrast, then colour, as the three calls above give them, in one pass over the
// pixels and one read for the mean: the slider enhancer redraws its preview from these at every pause
// of a slider, and three passes over an image too small to share among threads cost three times one.
Image enhance_tone(const Image& image, double brightness, double contrast, double color);

// Sharpness: the degenerate image is the 3 × 3 smoothing filter (centre 5, neighbours 1, over 13);
// the outermost rows and columns are left as they are.
Image enhance_sharpness(const Image& image, double factor);
// The same, reusing the image it is given when that is too small to share among threads.
Image enhance_sharpness(Image&& image, double factor);

// Brightness, contrast, colour, then sharpness, as enhance_tone and enhance_sharpness give them one
// after the other: the slider enhancer's chain. An RGB image takes two passes, the mean grey and then
// the rest band by band (each band's toned rows are sharpened while they are in the cache), into
// one new image: on a 12 MP photo the four steps one after another cost three more images' worth of
// fresh pages and passes.
Image enhance_factors(const Image& image, double brightness, double contrast, double color, double sharpness);

// Gaussian blur whose standard deviation is `radius` pixels, edges extended; radius ≤ 0 copies.
util::Result<Image> gaussian_blur(const Image& image, double radius);

// Unsharp mask: d = v − blur(v, radius); where |d| < threshold v stays, else v + d × percent / 100.
util::Result<Image> unsharp_mask(const Image& image, double radius, int percent, int threshold);

// blend(image, gaussian_blur(image, radius), alpha), value for value, in one pass that makes no
// blurred image of its own.
util::Result<Image> blur_blend(const Image& image, double radius, double alpha);

// a × (1 − alpha) + b × alpha per channel value, alpha in steps of 1/256 within 0..1; images of
// different size or mode fail.
util::Result<Image> blend(const Image& a, const Image& b, double alpha);

} // namespace imaging
