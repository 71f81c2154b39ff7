/*
 * Turns typed widths, heights and a DPI into whole pixel counts, and counts back into text.
 * to_pixels() is the road in: converted_size() sends both sides through it, output_dimensions()
 * adds the bounds and target_ratio() divides the two counts, so ratio and output rest on the same
 * rounding. Unreadable text comes back as an error or an absent value, while a zero or negative
 * DPI is replaced by a usable one. Nothing is kept between calls but the constant preset table.
 */
#include "doc_resize_studio/photo_output_size.hpp"

#include "doc_resize_studio/decimal_text.hpp"

#include <cmath>
#include <cstdio>

namespace doc_resize {
namespace {

constexpr int DEFAULT_DPI = 300;
constexpr double MM_PER_INCH = 25.4;
constexpr double CM_PER_INCH = 2.54;
// Far beyond any image side, yet small enough that the count and its products stay exact.
constexpr double LARGEST_COUNT = 1e12;

std::string two_decimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

util::Result<int> dpi_for_conversion(std::string_view dpi_text)
{
    std::optional<int> dpi = read_dpi(dpi_text);
    if (!dpi)
        return util::Error { "The DPI is not a whole number." };
    return conversion_dpi(*dpi);
}

} // namespace

// The match is exact, case included: "mm" falls through to pixels.
Unit unit_from_text(std::string_view text)
{
    if (text == "MM")
        return Unit::MM;
    if (text == "CM")
        return Unit::CM;
    return Unit::Pixels;
}

const char* unit_text(Unit unit)
{
    switch (unit) {
    case Unit::MM:
        return "MM";
    case Unit::CM:
        return "CM";
    case Unit::Pixels:
        break;
    }
    return "Pixels";
}

const std::vector<Preset>& PRESETS()
{
    // Built on the first call and kept until the program ends, so the pointers find_preset() hands
    // out stay valid. Sizes are in millimetres throughout: 2 inches are entered as 50.8.
    static const std::vector<Preset> presets {
        { "Custom", std::nullopt, std::nullopt },
        { "Passport Photo 35 × 45 mm", 35.0, 45.0 },
        { "Passport Photo 2 × 2 inch", 50.8, 50.8 },
        { "Photo 25 × 35 mm", 25.0, 35.0 },
        { "Signature 60 × 20 mm", 60.0, 20.0 },
        { "Signature 50 × 20 mm", 50.0, 20.0 },
        { "Signature 45 × 15 mm", 45.0, 15.0 },
    };
    return presets;
}

const Preset* find_preset(std::string_view name)
{
    for (const Preset& preset : PRESETS())
        if (preset.name == name)
            return &preset;
    return nullptr;
}

std::optional<int> read_dpi(std::string_view dpi_text) { return parse_whole_number(dpi_text); }

int conversion_dpi(int dpi)
{
    // Zero is tested first, because the next line would turn it into 1.
    if (dpi == 0)
        return DEFAULT_DPI;
    return dpi < 1 ? 1 : dpi;
}

util::Result<std::int64_t> to_pixels(double value, Unit unit, std::string_view dpi_text)
{
    // The DPI is read whatever the unit, so an unreadable DPI fails a size in pixels too.
    util::Result<int> dpi = dpi_for_conversion(dpi_text);
    if (!dpi)
        return dpi.error();
    double pixels = value;
    // 35 mm at 300 DPI is 35 × 300 / 25.4 = 413.39, which becomes 413 px; 3.5 cm gives the same.
    if (unit == Unit::MM)
        pixels = value * *dpi / MM_PER_INCH;
    else if (unit == Unit::CM)
        pixels = value * *dpi / CM_PER_INCH;
    // This has to come before the bound check: a NaN compares false with any limit and would reach
    // the integer cast, where the result is undefined.
    if (!std::isfinite(pixels))
        return util::Error { "The size is not a finite number." };
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    double rounded = std::nearbyint(pixels);
    // The bound applies to the magnitude, so zero and negative counts pass; callers that need a
    // real side check for that themselves.
    if (std::fabs(rounded) > LARGEST_COUNT)
        return util::Error { "The size is too large." };
    return static_cast<std::int64_t>(rounded);
}

util::Result<std::string> from_pixels(std::int64_t px, Unit unit, std::string_view dpi_text)
{
    util::Result<int> dpi = dpi_for_conversion(dpi_text);
    if (!dpi)
        return dpi.error();
    // The way back does not undo the rounding: 413 px at 300 DPI reads 34.97 mm, not the 35 it
    // came from.
    if (unit == Unit::MM)
        return two_decimals(static_cast<double>(px) * MM_PER_INCH / *dpi);
    if (unit == Unit::CM)
        return two_decimals(static_cast<double>(px) * CM_PER_INCH / *dpi);
    return std::to_string(px);
}

util::Result<std::string> format_unit_value(double value_mm, Unit unit, std::string_view dpi_text)
{
    // Millimetres and centimetres return before the DPI is looked at, which lets a preset be
    // filled in while the DPI field is unreadable. 35 mm gives "35.00" or "3.50".
    if (unit == Unit::MM)
        return two_decimals(value_mm);
    if (unit == Unit::CM)
        return two_decimals(value_mm / 10);
    util::Result<std::int64_t> pixels = to_pixels(value_mm, Unit::MM, dpi_text);
    if (!pixels)
        return pixels.error();
    return std::to_string(*pixels);
}

std::optional<std::pair<std::int64_t, std::int64_t>> converted_size(const SizeFields& fields)
{
    // Should an infinity or NaN come through the parse, to_pixels() refuses it, so the size is
    // absent either way.
    std::optional<double> width = util::parse_decimal(fields.width, util::NonFinite::Keep);
    std::optional<double> height = util::parse_decimal(fields.height, util::NonFinite::Keep);
    if (!width || !height)
        return std::nullopt;
    util::Result<std::int64_t> w = to_pixels(*width, fields.unit, fields.dpi);
    util::Result<std::int64_t> h = to_pixels(*height, fields.unit, fields.dpi);
    if (!w || !h)
        return std::nullopt;
    return std::pair { *w, *h };
}

util::Result<imaging::Size> output_dimensions(const SizeFields& fields)
{
    auto size = converted_size(fields);
    if (!size)
        return util::Error { INVALID_SIZE_MESSAGE };
    const auto [w, h] = *size;
    // The sides are checked before the product, which keeps w * h far inside 64 bits. 12000 ×
    // 10000 is exactly the pixel limit and passes; 12000 × 12000 is refused although each side is
    // allowed.
    if (w < 1 || h < 1 || w > MAX_OUTPUT_SIDE || h > MAX_OUTPUT_SIDE || w * h > MAX_OUTPUT_PIXELS)
        return util::Error { INVALID_SIZE_MESSAGE };
    return imaging::Size { static_cast<int>(w), static_cast<int>(h) };
}

std::optional<double> target_ratio(const SizeFields& fields)
{
    auto size = converted_size(fields);
    if (!size || size->first <= 0 || size->second <= 0)
        return std::nullopt;
    // Taken from the rounded counts, so it can differ slightly from the typed ratio: 60 × 20 mm at
    // 300 DPI is 709 × 236 px, a ratio of 3.004 instead of 3. The upper size bounds are not
    // applied here.
    return static_cast<double>(size->first) / static_cast<double>(size->second);
}

std::string size_text(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + " × " + std::to_string(height);
}

std::optional<std::string> info_line(std::optional<imaging::Size> image, imaging::Size crop, const SizeFields& fields,
    std::string_view target_text, std::string_view target_unit)
{
    if (!image)
        return std::string("Open an image to begin.");
    // The line shows the number as read, while conversions replace it when it is below 1: a typed
    // 0 shows "0 DPI" next to an output worked out at 300.
    std::optional<int> dpi = read_dpi(fields.dpi);
    if (!dpi)
        return std::nullopt;
    util::Result<imaging::Size> output = output_dimensions(fields);
    if (!output)
        return "Source " + size_text(image->width, image->height) + "px • " + std::to_string(*dpi) + " DPI";
    return "Crop " + size_text(crop.width, crop.height) + "px • Output " + size_text(output->width, output->height) + "px • "
        + std::to_string(*dpi) + " DPI • Target " + std::string(target_text) + " " + std::string(target_unit);
}

} // namespace doc_resize
