#pragma once
// How the photo and signature resizer turns what the operator typed into an output size: the units
// (pixels, millimetres, centimetres at a DPI), the passport and signature presets, the output size
// and its ratio, and the info line under the settings. Everything here is a value computed afresh
// from the field texts; nothing is stored.
#include "imaging/geometry.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doc_resize {

enum class Unit { Pixels, MM, CM };

// "MM" and "CM" as the unit buttons name them; any other text counts as pixels.
Unit unit_from_text(std::string_view text);
const char* unit_text(Unit unit);

struct Preset {
    std::string name;
    std::optional<double> width_mm; // absent for "Custom"
    std::optional<double> height_mm;
};
// In the order the preset list shows them; "Custom" first.
const std::vector<Preset>& PRESETS();
const Preset* find_preset(std::string_view name);

// The largest output the resizer makes: beyond this the size is refused as invalid before any
// image is made (an RGB output of this many pixels is about 360 MB).
inline constexpr std::int64_t MAX_OUTPUT_SIDE = 20000;
inline constexpr std::int64_t MAX_OUTPUT_PIXELS = 120'000'000;

// The DPI field read as a whole number (a fraction cut toward zero); absent when it is no number.
std::optional<int> read_dpi(std::string_view dpi_text);
// The DPI a conversion uses: 0 counts as 300, anything else below 1 as 1.
int conversion_dpi(int dpi);

// `value` in `unit` as whole pixels at the field's DPI, rounded half to even. Fails on an unreadable
// DPI, a value that is not finite, or a count too large to be an image side.
util::Result<std::int64_t> to_pixels(double value, Unit unit, std::string_view dpi_text);
// A pixel count as the size fields show it in `unit`: the whole number, or millimetres / centimetres
// with two decimals. Fails on an unreadable DPI.
util::Result<std::string> from_pixels(std::int64_t px, Unit unit, std::string_view dpi_text);
// A millimetre value as text in `unit` (two decimals; pixels through the DPI). Fails only for pixels
// with an unreadable DPI.
util::Result<std::string> format_unit_value(double value_mm, Unit unit, std::string_view dpi_text);

// What the width, height, unit and DPI fields hold, as typed.
struct SizeFields {
    std::string width;
    std::string height;
    Unit unit = Unit::Pixels;
    std::string dpi;
};

inline constexpr const char* INVALID_SIZE_MESSAGE = "Enter valid width and height values.";

// Both sides converted (not yet checked); absent when either text or the DPI cannot be converted.
std::optional<std::pair<std::int64_t, std::int64_t>> converted_size(const SizeFields& fields);
// The output size: both sides at least 1 and within the bounds above; else INVALID_SIZE_MESSAGE.
util::Result<imaging::Size> output_dimensions(const SizeFields& fields);
// Output width ÷ height of the whole pixel counts; absent when either is not above 0.
std::optional<double> target_ratio(const SizeFields& fields);

// The info line. Without an image: "Open an image to begin.". With one, the crop and output sizes,
// the DPI as typed and the target as typed; the source line when the output size is invalid. Absent
// when the DPI field is no number (the line then keeps its previous text).
std::optional<std::string> info_line(std::optional<imaging::Size> image, imaging::Size crop, const SizeFields& fields,
    std::string_view target_text, std::string_view target_unit);

// "Crop 620 × 797px" pieces and friends use these separators.
std::string size_text(std::int64_t width, std::int64_t height); // "620 × 797"

} // namespace doc_resize
