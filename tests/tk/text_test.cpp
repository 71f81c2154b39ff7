#include "tk_harness.hpp"

#include "tk/interpreter.hpp"
#include "imaging/color.hpp"
#include "tk/shaped_text.hpp"
#include "tk/toplevel.hpp"
#include "tk/variable.hpp"

using namespace testing_support;

namespace {

class Text : public TkTest {};

// Pictographs outside the BMP, one with a variation selector, Devanagari with conjuncts.
const std::string kTexts[] = {
    "🪪 A Card Print",
    "🖨️ OPEN MULTI-CARD",
    "🗂️ PRINT QUEUE: 0/5",
    "⏻ Exit",
    "महत्वपूर्ण चेतावनी",
    "मराठी: क्षमा ज्ञ त्र श्र",
};

TEST_F(Text, RoundTripsByteExactThroughEveryKindOfWidget)
{
    tk::Toplevel top(host());
    for (const std::string& text : kTexts) {
        SCOPED_TRACE(text);
        tk::Label label(top, { { "-text", text } });
        EXPECT_EQ(label.cget("-text"), text);

        tk::Entry entry(top);
        entry.set(text);
        EXPECT_EQ(entry.get(), text);
        // Tcl's own string operations turn characters outside the BMP into surrogates; we turn them back.
        EXPECT_EQ(tk::call_text({ "string", "range", text, "0", "end" }), text);

        tk::StringVar variable(text);
        EXPECT_EQ(variable.get(), text);

        tk::Combobox combo(top);
        combo.set_values({ text, "other" });
        EXPECT_EQ(combo.values().front(), text);
        combo.set_current(0);
        EXPECT_EQ(combo.get(), text);

        top.title(text);
        EXPECT_EQ(top.title(), text);
    }
}

TEST_F(Text, EntryIndexesCountWholeCharacters)
{
    tk::Entry entry(host());
    entry.set("🪪🪪ab");
    entry.erase("0"); // one character, not half a surrogate pair
    EXPECT_EQ(entry.get(), "🪪ab");
}

TEST_F(Text, ShapedDevanagariJoinsItsConjuncts)
{
    tk::TextStyle style;
    style.size = 20;
    style.colour = "#000000";
    style.background = "#ffffff";
    // "क्ष" is one conjunct glyph: shaped, it is narrower than its three letters drawn apart.
    imaging::Image joined = tk::render_text("क्ष", style);
    imaging::Image apart = tk::render_text("क ् ष", style);
    ASSERT_FALSE(joined.empty());
    EXPECT_EQ(joined.mode(), imaging::Mode::RGB); // opaque on its background
    EXPECT_EQ(tk::render_text("क्ष", tk::TextStyle { .size = 20 }).mode(), imaging::Mode::RGBA);
    EXPECT_LT(joined.width(), apart.width() * 2 / 3);

    // Something dark was drawn, and the background stays white.
    int dark = 0;
    for (int y = 0; y < joined.height(); ++y)
        for (int x = 0; x < joined.width(); ++x)
            dark += joined.pixel(x, y)[0] < 128;
    EXPECT_GT(dark, 20);
    EXPECT_EQ(joined.pixel(0, 0)[0], 255);
}

// Colour texts mean what they mean to the imaging layer: the one parser decides.
TEST_F(Text, ShapedTextReadsColoursAsTheImagingLayerDoes)
{
    const std::pair<const char*, imaging::Color> backgrounds[] = {
        { "#1e293b", { 0x1e, 0x29, 0x3b, 255 } },
        { "#FEF3C7", { 0xfe, 0xf3, 0xc7, 255 } },
        { "fef3c7", { 0xfe, 0xf3, 0xc7, 255 } },
        { "##0f172a", { 0x0f, 0x17, 0x2a, 255 } },
        { "#0f172aff", { 0x0f, 0x17, 0x2a, 255 } },
    };
    for (const auto& [text, expected] : backgrounds) {
        ASSERT_TRUE(imaging::parse_hex_color(text).ok()) << text;
        imaging::Image image = tk::render_text("a", tk::TextStyle { .size = 12, .background = text });
        ASSERT_EQ(image.mode(), imaging::Mode::RGB) << text << " is a background";
        const std::uint8_t* corner = image.pixel(0, 0);
        EXPECT_EQ((imaging::Color { corner[0], corner[1], corner[2], 255 }), expected) << text;
    }
    // What the parser refuses is no background: the text stands on transparency.
    EXPECT_EQ(tk::render_text("a", tk::TextStyle { .size = 12, .background = "#12" }).mode(), imaging::Mode::RGBA);
}

TEST_F(Text, ShapedTextShowsInALabel)
{
    tk::ShapedText notice("महत्वपूर्ण चेतावनी", tk::TextStyle { .size = 14 });
    tk::Label label(host(), { { "-image", notice.photo().name() }, { "-bg", "#0f172a" } });
    label.pack();
    pump();
    EXPECT_GT(label.req_width(), 60);
    EXPECT_GE(label.req_width(), notice.photo().width());
}

} // namespace
