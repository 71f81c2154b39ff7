// Labels and buttons on Windows whose text has pictographs show it as an image that follows the
// widget: its text, colours and state, and the size asked for in characters. Text Tk draws itself
// stays text.
#include "tk_harness.hpp"

#include "imaging/codec.hpp"
#include "tk/interpreter.hpp"
#include "tk/photo.hpp"
#include "tk/toplevel.hpp"
#include "tk/variable.hpp"
#include "tk/widget.hpp"

#include <algorithm>
#include <array>
#include <memory>

using namespace testing_support;
using tk::Options;

namespace {

class LabelTextImage : public TkTest {};

constexpr const char* GREY = "#404040";

int saturation(const std::uint8_t* p) { return std::max({ p[0], p[1], p[2] }) - std::min({ p[0], p[1], p[2] }); }

// Pixels of the image's first `columns` columns (where a leading pictograph lies) with colour.
int coloured(const imaging::Image& image, int columns, int threshold)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < std::min(columns, image.width()); ++x)
            n += saturation(image.pixel(x, y)) > threshold ? 1 : 0;
    return n;
}

TEST_F(LabelTextImage, AButtonShowsItsPictographInColourAndGreysItWhenDisabled)
{
    tk::Button button(host(), { { "-text", "🖨 Fast Single Print" }, { "-bg", GREY }, { "-fg", "#ffffff" },
        { "-disabledforeground", "#9ca3af" }, { "-font", tk::font("Segoe UI", 10, "bold") } });
    button.pack({ { "-padx", 20 }, { "-pady", 20 } });
    pump();
    EXPECT_EQ(button.cget("-text"), "🖨 Fast Single Print");
    const std::string photo = button.cget("-image");
    ASSERT_FALSE(photo.empty());
    const imaging::Image enabled = photo_pixels(photo);
    ASSERT_FALSE(enabled.empty());
    EXPECT_GT(coloured(enabled, 16, 40), 5);
    // On the screen as in the image.
    const std::string shot_path = save_screenshot(host(), "label_text_image_button");
    auto shot = imaging::decode_file(shot_path);
    ASSERT_TRUE(shot.ok()) << shot.message();
    EXPECT_GT(coloured(shot.value(), shot.value().width(), 40), 5);

    button.set_state("disabled");
    pump();
    EXPECT_EQ(button.cget("-image"), photo); // the same image, drawn again
    const imaging::Image disabled = photo_pixels(photo);
    EXPECT_EQ(coloured(disabled, 16, 2), 0);
    EXPECT_FALSE(std::equal(disabled.data(), disabled.data() + disabled.byte_size(), enabled.data()));
    save_screenshot(host(), "label_text_image_button_disabled");

    button.set_state("normal");
    pump();
    const imaging::Image again = photo_pixels(photo);
    EXPECT_TRUE(std::equal(again.data(), again.data() + again.byte_size(), enabled.data()));
}

TEST_F(LabelTextImage, ANewBackgroundIsTheImagesBackground)
{
    tk::Label label(host(), { { "-text", "➕ Add to Multi Queue" }, { "-bg", GREY }, { "-fg", "#ffffff" } });
    label.pack();
    pump();
    label.configure({ { "-bg", "#2563eb" } });
    pump();
    const imaging::Image image = photo_pixels(label.cget("-image"));
    ASSERT_FALSE(image.empty());
    const std::uint8_t* corner = image.pixel(image.width() - 1, 0);
    EXPECT_EQ((std::array<int, 3> { corner[0], corner[1], corner[2] }), (std::array<int, 3> { 0x25, 0x63, 0xeb }));
}

TEST_F(LabelTextImage, TextTkDrawsStaysTextAndTheSizeInCharactersHolds)
{
    tk::Label plain(host(), { { "-text", "Fast Single Print" }, { "-width", 24 } });
    tk::Label pictograph(host(), { { "-text", "🖨 Fast Single Print" }, { "-width", 24 } });
    plain.pack();
    pictograph.pack();
    pump();
    EXPECT_EQ(plain.cget("-image"), "");
    ASSERT_NE(pictograph.cget("-image"), "");
    // 24 characters wide either way (Tk adds its padding to text only).
    EXPECT_NEAR(pictograph.req_width(), plain.req_width(), 4);

    // Back to plain text: Tk's own text again, 24 characters wide.
    pictograph.configure({ { "-text", "Close" } });
    pump();
    EXPECT_EQ(pictograph.cget("-image"), "");
    EXPECT_EQ(pictograph.cget("-width"), "24");
    EXPECT_EQ(pictograph.req_width(), plain.req_width());
}

TEST_F(LabelTextImage, APictographTheFontLacksDrawsNothingAndBreaksNothing)
{
    tk::Label label(host(), { { "-text", "🦄" }, { "-bg", GREY } });
    label.pack();
    pump();
    const imaging::Image image = photo_pixels(label.cget("-image"));
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(coloured(image, image.width(), 0), 0);
    label.configure({ { "-text", "🦄 Go" } });
    pump();
    EXPECT_EQ(label.cget("-text"), "🦄 Go");
}

TEST_F(LabelTextImage, TheProgramsOwnImageWins)
{
    tk::Label label(host(), { { "-text", "📂 Upload Document" } });
    const std::string ours = label.cget("-image");
    ASSERT_NE(ours, "");
    tk::Photo own(imaging::Image(8, 8, imaging::Mode::RGB));
    label.configure({ { "-image", own.name() } });
    label.configure({ { "-text", "📂 Upload Document again" } });
    EXPECT_EQ(label.cget("-image"), own.name());
}

TEST_F(LabelTextImage, ALabelShowingAVariableFollowsItsWrites)
{
    tk::StringVar file("No document loaded");
    auto label = std::make_unique<tk::Label>(host(), Options { { "-textvariable", file.name() } });
    label->pack();
    pump();
    EXPECT_EQ(label->cget("-image"), "");
    file.set("📄 scan 🪪.pdf");
    pump();
    const std::string photo = label->cget("-image");
    ASSERT_NE(photo, "");
    EXPECT_GT(coloured(photo_pixels(photo), photo_pixels(photo).width(), 40), 5);
    file.set("scan.pdf");
    pump();
    EXPECT_EQ(label->cget("-image"), "");
    EXPECT_EQ(label->cget("-text"), "scan.pdf");
    // The label goes first: writing the variable afterwards disturbs nothing.
    label->destroy();
    pump();
    file.set("📄 later.pdf");
    EXPECT_EQ(file.get(), "📄 later.pdf");
}

// A widget showing its text as an image has the size of the same widget showing a plain text itself,
// padding included (Tk on Windows pads only text): its frame around the face is the twin's, and the
// face holds the image where the twin's holds its text. The cases are the program's own buttons.
struct PaddedCase {
    const char* what;
    const char* kind;
    const char* text;
    Options options;
};

TEST_F(LabelTextImage, ImageButtonsKeepThePaddingAndSizeOfTheirTextTwins)
{
    auto bold = [](int size) { return tk::font("Segoe UI", size, "bold"); };
    const PaddedCase cases[] = {
        { "sidebar button", "button", "🪪 A Card Print",
            { { "-anchor", "w" }, { "-font", bold(9) }, { "-relief", "flat" }, { "-bd", 0 }, { "-highlightthickness", 0 },
                { "-padx", 15 }, { "-pady", 5 } } },
        { "top bar button", "button", "🔄 Refresh",
            { { "-font", bold(9) }, { "-relief", "flat" }, { "-bd", 0 }, { "-highlightthickness", 0 }, { "-padx", 9 }, { "-pady", 3 } } },
        { "print button", "button", "🖨️ PRINT NOW", { { "-font", bold(12) }, { "-pady", 12 }, { "-relief", "flat" } } },
        { "button sized in characters", "button", "🖨 Fast Single Print",
            { { "-font", bold(10) }, { "-width", 24 }, { "-padx", 6 }, { "-pady", 8 } } },
        { "padded label", "label", "🗂️ PRINT QUEUE: 0/5", { { "-font", bold(11) }, { "-padx", 10 }, { "-pady", 4 } } },
        { "check button", "checkbutton", "✨ Auto Enhance", { { "-font", bold(10) }, { "-padx", 7 }, { "-pady", 6 } } },
    };
    constexpr const char* PLAIN = "Print Sheet";
    for (const PaddedCase& c : cases) {
        SCOPED_TRACE(c.what);
        Options with_text = c.options, with_plain = c.options;
        with_text.push_back({ "-text", c.text });
        with_plain.push_back({ "-text", PLAIN });
        tk::Widget image_one = tk::create(c.kind, host(), with_text);
        tk::Widget twin = tk::create(c.kind, host(), with_plain);
        image_one.pack({ { "-anchor", "w" } });
        twin.pack({ { "-anchor", "w" } });
        pump();
        const std::string photo = image_one.cget("-image");
        ASSERT_NE(photo, "");
        ASSERT_EQ(twin.cget("-image"), "");
        const std::string font = image_one.cget("-font");
        // The image holds the text with the widget's horizontal padding on either side (Tk on
        // Windows would place a bare image at the border).
        const int padx = tk::call_int({ "winfo", "pixels", twin.path(), twin.cget("-padx") });
        const int face_width = tk::call_int({ "image", "width", photo }) - 2 * padx;
        const int face_height = tk::call_int({ "image", "height", photo });
        const bool sized_in_characters = twin.cget("-width") != "0";
        const int expected_width = sized_in_characters ? twin.req_width()
                                                       : twin.req_width() - tk::call_int({ "font", "measure", font, PLAIN }) + face_width;
        const int expected_height = twin.req_height() - tk::call_int({ "font", "metrics", font, "-linespace" }) + face_height;
        EXPECT_NEAR(image_one.req_width(), expected_width, 2);
        EXPECT_NEAR(image_one.req_height(), expected_height, 2);
        // More padding asked for later widens the image widget as it widens the text one.
        const int before = image_one.req_height();
        image_one.configure({ { "-pady", 20 } });
        pump();
        EXPECT_NEAR(image_one.req_height() - before, 2 * (20 - tk::call_int({ "winfo", "pixels", twin.path(), twin.cget("-pady") })), 1);
    }
    save_screenshot(host(), "image_button_padding");
}

TEST_F(LabelTextImage, ThePrintButtonKeepsItsHeightWhileItsTextTurnsPlain)
{
    tk::Button print(host(), { { "-text", "🖨️ PRINT NOW" }, { "-font", tk::font("Segoe UI", 12, "bold") }, { "-pady", 12 },
        { "-relief", "flat" }, { "-bg", "#10b981" }, { "-fg", "white" } });
    print.pack({ { "-fill", "x" }, { "-padx", 15 } });
    pump();
    ASSERT_NE(print.cget("-image"), "");
    const int printing_height = print.req_height();
    print.configure({ { "-text", "SPOOLING TO PRINTER..." }, { "-state", "disabled" } });
    pump();
    EXPECT_EQ(print.cget("-image"), "");
    EXPECT_NEAR(print.req_height(), printing_height, 2);
    print.configure({ { "-text", "🖨️ PRINT NOW" }, { "-state", "normal" } });
    pump();
    EXPECT_NEAR(print.req_height(), printing_height, 1);
}

} // namespace
