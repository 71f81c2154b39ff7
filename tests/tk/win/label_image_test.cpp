// The texts of labels and buttons as Windows shows them when Tk cannot draw them: pictographs from
// the colour font shipped beside the program, the rest through GDI, on the label's colours.
#include "imaging/codec.hpp"
#include "tk/shaped_text.hpp"
#include "tk/win/pictograph_font.hpp"
#include "tk/window_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using tk::window_system::LabelLook;
using tk::window_system::label_image;

constexpr imaging::Color BG { 0x1e, 0x29, 0x3b, 255 };
constexpr imaging::Color FG { 0xf8, 0xfa, 0xfc, 255 };
constexpr imaging::Color GREY { 0x94, 0xa3, 0xb8, 255 };

LabelLook look(bool disabled = false)
{
    LabelLook look;
    look.family = "Segoe UI";
    look.pixels = 16;
    look.bold = true;
    look.foreground = disabled ? GREY : FG;
    look.background = BG;
    look.disabled = disabled;
    return look;
}

int saturation(const std::uint8_t* p) { return std::max({ p[0], p[1], p[2] }) - std::min({ p[0], p[1], p[2] }); }

bool is_background(const std::uint8_t* p) { return p[0] == BG.r && p[1] == BG.g && p[2] == BG.b; }

struct Area {
    int x0, x1; // columns [x0, x1)
};

int count_pixels(const imaging::Image& image, Area area, bool (*test)(const std::uint8_t*))
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = area.x0; x < area.x1; ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// Kept for looking at: test-output/label-images/<name>.png.
void keep(const imaging::Image& image, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(KL_TEST_OUTPUT_DIR) / "label-images";
    std::filesystem::create_directories(folder);
    (void)imaging::save_png(image, (folder / (name + ".png")).string());
}

const tk::PictographFont& font() { return tk::shipped_pictograph_font(); }

TEST(LabelImage, ThePictographIsTheColourFontsOwnNotABox)
{
    ASSERT_TRUE(font().usable()) << "no font at " << tk::shipped_pictograph_font_file().string();
    const tk::PictographFont::Drawn eye = font().draw("👁", 16);
    ASSERT_FALSE(eye.image.empty());
    const std::optional<imaging::Image> label = label_image("👁 View Final Output", look());
    ASSERT_TRUE(label);
    keep(*label, "view-final-output");
    const Area pictograph { 0, eye.image.width() };
    // Colour where the pictograph is, and the font's own pixels: each opaque pixel of its drawing
    // lies in the label as it is.
    EXPECT_GT(count_pixels(*label, pictograph, [](const std::uint8_t* p) { return saturation(p) > 40; }), 20);
    // Its rows lie where the line's baseline puts them: find that offset, then every pixel must match.
    int compared = 0, equal = 0;
    for (int dy = 0; dy + eye.image.height() <= label->height(); ++dy) {
        int seen = 0, same = 0;
        for (int y = 0; y < eye.image.height(); ++y)
            for (int x = 0; x < eye.image.width(); ++x) {
                const std::uint8_t* drawn = eye.image.pixel(x, y);
                if (drawn[3] != 255)
                    continue;
                const std::uint8_t* in = label->pixel(x, y + dy);
                ++seen;
                same += std::abs(in[0] - drawn[0]) <= 1 && std::abs(in[1] - drawn[1]) <= 1 && std::abs(in[2] - drawn[2]) <= 1;
            }
        if (same > equal)
            compared = seen, equal = same;
    }
    ASSERT_GT(compared, 50);
    EXPECT_EQ(equal, compared);

    // What GDI draws for the same code point (a box, or nothing, where no Windows font has it; GDI
    // alone draws wrapped text) is not what the label shows.
    const imaging::Image gdi = tk::render_text("👁", { .family = "Segoe UI", .size = 12, .bold = true, .colour = "#f8fafc", .background = "#1e293b", .wrap_width = 40 });
    EXPECT_EQ(count_pixels(gdi, { 0, gdi.width() }, [](const std::uint8_t* p) { return saturation(p) > 40; }), 0);
    // A line of shaped text with a pictograph on a background (the notice along the top of the main
    // window) is drawn as the label is.
    const imaging::Image line = tk::render_text("👁 View Final Output", { .family = "Segoe UI", .size = 12, .bold = true, .colour = "#f8fafc", .background = "#1e293b" });
    ASSERT_EQ(line.width(), label->width());
    ASSERT_EQ(line.height(), label->height());
    EXPECT_TRUE(std::equal(line.data(), line.data() + line.byte_size(), label->data()));
}

TEST(LabelImage, DisabledGreysThePictographAsItsText)
{
    const int width = font().draw("🖨", 16).image.width();
    const std::optional<imaging::Image> enabled = label_image("🖨 Fast Single Print", look());
    const std::optional<imaging::Image> disabled = label_image("🖨 Fast Single Print", look(true));
    ASSERT_TRUE(enabled && disabled);
    keep(*enabled, "fast-single-print");
    keep(*disabled, "fast-single-print-disabled");
    ASSERT_EQ(enabled->width(), disabled->width());
    const Area pictograph { 0, width };
    const Area text { width, disabled->width() };
    // No colour of its own left (on a grey button: none at all), but still drawn, and fainter:
    // nearer the background than the enabled one.
    LabelLook on_grey = look(true);
    on_grey.background = { 0x40, 0x40, 0x40, 255 };
    const std::optional<imaging::Image> grey = label_image("🖨 Fast Single Print", on_grey);
    ASSERT_TRUE(grey);
    EXPECT_EQ(count_pixels(*grey, pictograph, [](const std::uint8_t* p) { return saturation(p) > 2; }), 0);
    EXPECT_GT(count_pixels(*disabled, pictograph, [](const std::uint8_t* p) { return !is_background(p); }), 20);
    long enabled_distance = 0, disabled_distance = 0;
    for (int y = 0; y < enabled->height(); ++y)
        for (int x = pictograph.x0; x < pictograph.x1; ++x)
            for (int c = 0; c < 3; ++c) {
                const int bg = c == 0 ? BG.r : c == 1 ? BG.g : BG.b;
                enabled_distance += std::abs(enabled->pixel(x, y)[c] - bg);
                disabled_distance += std::abs(disabled->pixel(x, y)[c] - bg);
            }
    EXPECT_LT(disabled_distance * 3, enabled_distance * 2);
    // The text in the disabled colour, as Tk draws a disabled label's text.
    bool grey_ink = false, light_ink = false;
    for (int y = 0; y < disabled->height(); ++y)
        for (int x = text.x0; x < text.x1; ++x) {
            const std::uint8_t* p = disabled->pixel(x, y);
            grey_ink = grey_ink || (std::abs(p[0] - GREY.r) <= 3 && std::abs(p[1] - GREY.g) <= 3 && std::abs(p[2] - GREY.b) <= 3);
            light_ink = light_ink || (p[0] > GREY.r + 8);
        }
    EXPECT_TRUE(grey_ink);
    EXPECT_FALSE(light_ink);
}

TEST(LabelImage, TextTkDrawsItselfGetsNoImage)
{
    for (const char* text : { "Close", "Fast Single Print", "नमस्ते", "✓ ↺ ⚠ — …", "" })
        EXPECT_FALSE(label_image(text, look())) << text;
}

TEST(LabelImage, APictographTheFontLacksIsLeftOut)
{
    // 🦄 is none of the program's pictographs, so the shipped font does not have it: it takes no
    // room and draws no box; the rest of the label is as without it.
    const std::optional<imaging::Image> with = label_image("🦄👁 Go", look());
    const std::optional<imaging::Image> without = label_image("👁 Go", look());
    ASSERT_TRUE(with && without);
    ASSERT_EQ(with->width(), without->width());
    ASSERT_EQ(with->height(), without->height());
    EXPECT_TRUE(std::equal(with->data(), with->data() + with->byte_size(), without->data()));
    // Only unknown pictographs: an image of the background, one pixel wide, never a crash.
    const std::optional<imaging::Image> none = label_image("🦄", look());
    ASSERT_TRUE(none);
    EXPECT_EQ(count_pixels(*none, { 0, none->width() }, [](const std::uint8_t* p) { return !is_background(p); }), 0);
    // No font at all (a folder without it): the same, for every pictograph.
    const tk::PictographFont missing(tk::shipped_pictograph_font_file().parent_path() / "no-such-font.ttf");
    EXPECT_FALSE(missing.usable());
    EXPECT_TRUE(missing.draw("👁", 16).image.empty());
}

TEST(LabelImage, DevanagariAndAPictographOnOneBaseline)
{
    const std::string devanagari = "नमस्ते";
    const std::optional<imaging::Image> label = label_image("📄 " + devanagari, look());
    ASSERT_TRUE(label);
    keep(*label, "devanagari");
    const tk::PictographFont::Drawn page = font().draw("📄", 16);
    const Area pictograph { 0, page.image.width() };
    const Area text { page.image.width(), label->width() };
    EXPECT_GT(count_pixels(*label, pictograph, [](const std::uint8_t* p) { return saturation(p) > 40; }), 20);
    // The Devanagari is GDI's, drawn as the program's other shaped lines are: ink of the text colour,
    // and as wide as GDI makes it alone.
    EXPECT_GT(count_pixels(*label, text, [](const std::uint8_t* p) { return std::abs(p[0] - FG.r) <= 3 && std::abs(p[1] - FG.g) <= 3 && std::abs(p[2] - FG.b) <= 3; }), 5);
    const imaging::Image alone = tk::render_text(" " + devanagari, { .family = "Segoe UI", .size = 12, .bold = true, .colour = "#f8fafc", .background = "#1e293b" });
    EXPECT_EQ(text.x1 - text.x0, alone.width());
    // The pictograph sits on the text's baseline: it reaches as low as its own descent below it.
    LabelLook plain = look();
    const std::optional<imaging::Image> letters = label_image("📄 Hx", plain);
    ASSERT_TRUE(letters);
    int ink_bottom = -1; // the lowest row of the "H", which stands on the baseline
    const int h_x0 = page.image.width() + 5;
    for (int y = 0; y < letters->height(); ++y)
        for (int x = h_x0; x < letters->width(); ++x)
            if (letters->pixel(x, y)[0] > 0xc0)
                ink_bottom = std::max(ink_bottom, y);
    int pictograph_bottom = -1;
    for (int y = 0; y < letters->height(); ++y)
        for (int x = 0; x < page.image.width(); ++x)
            if (!is_background(letters->pixel(x, y)))
                pictograph_bottom = std::max(pictograph_bottom, y);
    ASSERT_GE(ink_bottom, 0);
    EXPECT_NEAR(pictograph_bottom - ink_bottom, page.image.height() - page.ascent, 2);
}

TEST(LabelImage, LinesBreakAtTheWrapWidthAsTkBreaksThem)
{
    // A file name with a pictograph in a label 120 pixels wide: broken at its spaces, a word wider
    // than the whole width inside it, never wider than the width; the pictographs stay whole.
    LabelLook narrow = look();
    narrow.wrap_width = 120;
    const std::string text = "📄 scan of the card 🪪 Aadhaar_front_and_back_2024_final.pdf";
    const std::optional<imaging::Image> wrapped = label_image(text, narrow);
    const std::optional<imaging::Image> one_line = label_image(text, look());
    ASSERT_TRUE(wrapped && one_line);
    keep(*wrapped, "wrapped");
    EXPECT_GT(one_line->width(), 120);
    EXPECT_LE(wrapped->width(), 120);
    EXPECT_GE(wrapped->height(), 3 * one_line->height());
    EXPECT_GT(count_pixels(*wrapped, { 0, wrapped->width() }, [](const std::uint8_t* p) { return saturation(p) > 40; }),
        count_pixels(*one_line, { 0, one_line->width() }, [](const std::uint8_t* p) { return saturation(p) > 40; }) * 9 / 10);
    // The lines of a text with line breaks of its own stand left, centred or right as asked.
    LabelLook left = look();
    left.justify = LabelLook::Justify::Left;
    LabelLook right = look();
    right.justify = LabelLook::Justify::Right;
    const std::optional<imaging::Image> at_left = label_image("👁 A\n👁 A much longer line", left);
    const std::optional<imaging::Image> at_right = label_image("👁 A\n👁 A much longer line", right);
    ASSERT_TRUE(at_left && at_right);
    EXPECT_GT(count_pixels(*at_left, { 0, 8 }, [](const std::uint8_t* p) { return saturation(p) > 40; }), 10);
    int top_left_colour = 0, top_right_colour = 0;
    for (int y = 0; y < at_left->height() / 2; ++y)
        for (int x = 0; x < 8; ++x) {
            top_left_colour += saturation(at_left->pixel(x, y)) > 40;
            top_right_colour += saturation(at_right->pixel(x, y)) > 40;
        }
    EXPECT_GT(top_left_colour, 5);
    EXPECT_EQ(top_right_colour, 0);
}

} // namespace
