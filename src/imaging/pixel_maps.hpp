#pragma once
// Pixel maps: per-pixel conversions, lookup tables and the measurements the tools take of an image.
#include "imaging/color.hpp"
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <optional>
#include <span>
#include <vector>

namespace imaging {

// The image in another mode: grey by the ITU-R 601-2 weights, grey spread over RGB, alpha dropped or opaque.
Image convert(const Image& image, Mode mode);

// The 601-2 greyscale conversion (L) of the image.
inline Image to_grey(const Image& image) { return convert(image, Mode::L); }

// Each channel value v becomes table[c × 256 + v] for channel c; the table holds 256 entries per
// channel (256 for L, 768 for RGB, 1024 for RGBA), any other length fails.
util::Result<Image> apply_lut(const Image& image, std::span<const std::uint8_t> table);

// The smallest box holding every pixel with a non-zero channel, or none for an all-zero image.
std::optional<Box> bounding_box(const Image& image);

// |a − b| per channel value; images of different size or mode fail.
util::Result<Image> difference(const Image& a, const Image& b);

// For each row, how many pixels have a grey level (601-2) of `level` or more.
std::vector<int> count_rows_at_least(const Image& image, int level);

// The mean grey level (601-2) over the whole image; 0 for an empty image.
double mean_grey(const Image& image);

// Ink is a pixel that shows darker than INK_AT_MOST in some channel when laid on white paper (an RGBA
// pixel blended with white by its alpha). This is the one rule by which every tool tells a cut-out
// card side, photo or page that holds something from a blank one: a damaged or half-downloaded file
// often renders as plain white, and white must never become a card that can be queued or printed.
inline constexpr int INK_AT_MOST = 240;

// Whether the image holds at least one pixel of ink; false for an empty image. Stops at the first.
bool holds_ink(const Image& image);
// The same for the part `box` of the image, clipped to it; false when nothing of the box is inside.
bool holds_ink(const Image& image, Box box);

// The pixel at (x, y) as a colour (grey spread over r, g, b; alpha 255 unless RGBA), none outside the image.
std::optional<Color> read_pixel(const Image& image, int x, int y);

} // namespace imaging
