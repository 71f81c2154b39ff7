// Units, presets and the output size of the photo and signature resizer, against the worked examples.
#include "doc_resize_studio/photo_output_size.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace doc_resize;

// Values are passed as text, as they would stand in the entry fields, so the tests cover the
// parsing as well. A call naming just two sides means pixels at 300 DPI.
SizeFields fields(std::string width, std::string height, Unit unit = Unit::Pixels, std::string dpi = "300")
{
    return { std::move(width), std::move(height), unit, std::move(dpi) };
}

// Follows a preset from millimetres to field text to pixels. For 35 mm, 35 / 25.4 × 300 is 413.39,
// giving 413; for 60 mm it is 708.66, giving 709.
TEST(PhotoOutputSize, PresetsAt300Dpi)
{
    struct Case {
        const char* preset;
        const char* width_field;
        const char* height_field;
        imaging::Size output;
    };
    const Case cases[] = {
        { "Passport Photo 35 × 45 mm", "35.00", "45.00", { 413, 531 } },
        { "Passport Photo 2 × 2 inch", "50.80", "50.80", { 600, 600 } },
        { "Photo 25 × 35 mm", "25.00", "35.00", { 295, 413 } },
        { "Signature 60 × 20 mm", "60.00", "20.00", { 709, 236 } },
        { "Signature 50 × 20 mm", "50.00", "20.00", { 591, 236 } },
        { "Signature 45 × 15 mm", "45.00", "15.00", { 531, 177 } },
    };
    // Seven are the six sizes in the table and Custom, which comes first and has no width of its
    // own.
    ASSERT_EQ(PRESETS().size(), 7u);
    EXPECT_EQ(PRESETS().front().name, "Custom");
    EXPECT_FALSE(PRESETS().front().width_mm);
    for (const auto& c : cases) {
        const Preset* preset = find_preset(c.preset);
        ASSERT_NE(preset, nullptr) << c.preset;
        const std::string w = format_unit_value(*preset->width_mm, Unit::MM, "300").value();
        const std::string h = format_unit_value(*preset->height_mm, Unit::MM, "300").value();
        EXPECT_EQ(w, c.width_field) << c.preset;
        EXPECT_EQ(h, c.height_field) << c.preset;
        // The formatted text is fed back in, so the two decimals shown must be enough to reach the
        // expected pixel count.
        auto size = output_dimensions(fields(w, h, Unit::MM));
        ASSERT_TRUE(size.ok()) << c.preset;
        // Whole pixels shift the ratio slightly: 60 × 20 mm is 3 to 1, but 709 / 236 is about
        // 3.004, and the crop ratio has to agree with the latter.
        EXPECT_EQ(*size, c.output) << c.preset;
        // The ratio is that of the whole pixel counts, not of the millimetres.
        EXPECT_DOUBLE_EQ(*target_ratio(fields(w, h, Unit::MM)), double(c.output.width) / c.output.height) << c.preset;
    }
}

TEST(PhotoOutputSize, ConversionsRoundHalvesToEvenAndReadTheDpiFirst)
{
    struct Case {
        double value;
        Unit unit;
        const char* dpi;
        std::optional<std::int64_t> pixels;
    };
    // At -20 the DPI counts as 1, so 35 mm is 1.38 inches and gives 1 pixel, while 45 mm is 1.77
    // and gives 2. Infinite, not-a-number and far too large values must fail rather than be turned
    // into an integer.
    const Case cases[] = {
        { 600.5, Unit::Pixels, "300", 600 }, { 601.5, Unit::Pixels, "300", 602 }, { 2.5, Unit::Pixels, "300", 2 },
        { 3.5, Unit::Pixels, "300", 4 }, { 0.5, Unit::Pixels, "300", 0 },
        { 35, Unit::MM, "300", 413 }, { 50.8, Unit::MM, "300", 600 }, { 5.08, Unit::CM, "300", 600 },
        { 35, Unit::MM, "0", 413 },        // 0 converts at 300
        { 35, Unit::MM, "-20", 1 },        // below 1 converts at 1
        { 45, Unit::MM, "-20", 2 },
        { 25.4, Unit::MM, "150.9", 150 },  // a fraction of a DPI is cut away
        { 600, Unit::Pixels, "", std::nullopt }, // even pixels need a readable DPI
        { 600, Unit::Pixels, "abc", std::nullopt },
        { INFINITY, Unit::Pixels, "300", std::nullopt },
        { NAN, Unit::MM, "300", std::nullopt },
        { 1e300, Unit::MM, "300", std::nullopt },
        { 10, Unit::MM, "inf", std::nullopt },
    };
    for (const auto& c : cases) {
        auto pixels = to_pixels(c.value, c.unit, c.dpi);
        EXPECT_EQ(pixels.ok(), c.pixels.has_value()) << c.value << " " << unit_text(c.unit) << " at " << c.dpi;
        // Both sides must hold a value before they are read; a mismatch has already been reported
        // by the check above.
        if (pixels.ok() && c.pixels) {
            EXPECT_EQ(*pixels, *c.pixels) << c.value << " " << unit_text(c.unit) << " at " << c.dpi;
        }
    }
    // The way back is 600 / 300 × 25.4 = 50.80. Millimetres and centimetres get two decimals,
    // pixels none.
    EXPECT_EQ(from_pixels(600, Unit::MM, "300").value(), "50.80");
    EXPECT_EQ(from_pixels(600, Unit::CM, "300").value(), "5.08");
    EXPECT_EQ(from_pixels(600, Unit::Pixels, "300").value(), "600");
    EXPECT_EQ(from_pixels(750, Unit::MM, "300").value(), "63.50");
    // The value passed in is in millimetres whatever the unit asked for: 35 becomes 3.50 cm
    // without the DPI being needed, but 413 pixels with it.
    EXPECT_EQ(format_unit_value(35.0, Unit::CM, "not read").value(), "3.50");
    EXPECT_EQ(format_unit_value(35.0, Unit::Pixels, "300").value(), "413");
}

TEST(PhotoOutputSize, InvalidSizesAreRefusedWithOneMessage)
{
    // Several reasons lead to one message. 0.5 is a readable number but rounds to 0 pixels, 1e400
    // is beyond a double, and 600 mm at two thousand million DPI comes to about 47 thousand
    // million pixels.
    const SizeFields invalid[] = {
        fields("", "600"), fields("abc", "600"), fields("0.5", "600"), fields("600", "-3"), fields("600", "600", Unit::Pixels, ""),
        fields("inf", "600"), fields("nan", "600"), fields("600", "1e400"),
        fields("20001", "10"),                         // beyond the side bound
        fields("20000", "20000"),                      // 400 MP: more than an output may hold
        fields("600", "600", Unit::MM, "2000000000"),  // a huge DPI makes a huge count
    };
    for (const SizeFields& f : invalid) {
        auto size = output_dimensions(f);
        ASSERT_FALSE(size.ok()) << f.width << " × " << f.height << " at " << f.dpi;
        EXPECT_EQ(size.message(), "Enter valid width and height values.");
    }
    // Both sides land on 2: 1.5 goes up and 2.5 goes down, each to the even neighbour.
    EXPECT_EQ(*output_dimensions(fields("1.5", "2.5")), (imaging::Size { 2, 2 }));
    // The bounds themselves are sizes an output may have.
    EXPECT_EQ(*output_dimensions(fields("20000", "6000")), (imaging::Size { 20000, 6000 }));
    // 6000 × 20000 is 120 million pixels, accepted either way round, whereas the 400 million above
    // are refused although each side is within its bound.
    EXPECT_EQ(*output_dimensions(fields("6000", "20000")), (imaging::Size { 6000, 20000 }));
    EXPECT_EQ(*output_dimensions(fields("1", "1")), (imaging::Size { 1, 1 }));
    // Spaces around a number are ignored, and 600 / 25.4 × 300 = 7086.6 rounds to 7087.
    EXPECT_EQ(*output_dimensions(fields(" 600 ", "600", Unit::MM)), (imaging::Size { 7087, 7087 }));
    // A side of 0 gives no ratio at all, so nothing is divided by it.
    EXPECT_FALSE(target_ratio(fields("0", "600")));
    EXPECT_FALSE(target_ratio(fields("abc", "600")));
}

TEST(PhotoOutputSize, InfoLine)
{
    const SizeFields passport = fields("35.00", "45.00", Unit::MM);
    // Without a source size the prompt is returned, even though the other fields are valid.
    EXPECT_EQ(info_line(std::nullopt, {}, passport, "100", "KB"), "Open an image to begin.");
    EXPECT_EQ(info_line(imaging::Size { 3000, 4000 }, { 620, 797 }, passport, "100", "KB"),
        "Crop 620 × 797px • Output 413 × 531px • 300 DPI • Target 100 KB");
    // With no usable output size the line falls back to the source size and leaves out crop and
    // target.
    EXPECT_EQ(info_line(imaging::Size { 800, 600 }, { 800, 600 }, fields("", "600"), "100", "KB"), "Source 800 × 600px • 300 DPI");
    // The DPI is shown as typed while the sizes are computed at 300.
    EXPECT_EQ(info_line(imaging::Size { 800, 600 }, { 600, 600 }, fields("600", "600", Unit::Pixels, "0"), "", "KB"),
        "Crop 600 × 600px • Output 600 × 600px • 0 DPI • Target  KB");
    // An unreadable DPI gives no line at all, unlike the empty width above, which still gives the
    // source line.
    EXPECT_FALSE(info_line(imaging::Size { 800, 600 }, { 600, 600 }, fields("600", "600", Unit::Pixels, "abc"), "100", "KB"));
}

} // namespace
