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

} // namespace
