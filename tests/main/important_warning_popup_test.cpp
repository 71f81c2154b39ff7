#include "tk_harness.hpp"

#include "main/important_warning_popup.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

using namespace testing_support;
using kestrolane::ImportantWarningPopup;

namespace {

TEST(WarningPopup, CentredByItsFixedSize)
{
    struct Case {
        int w, h, x, y;
    };
    for (Case c : { Case { 1366, 768, 493, 134 }, Case { 1920, 1080, 770, 290 }, Case { 1365, 768, 492, 134 }, Case { 360, 480, 0, 0 } }) {
        kestrolane::PopupPosition at = kestrolane::warning_popup_position(c.w, c.h);
        EXPECT_EQ(at.x, c.x) << c.w;
        EXPECT_EQ(at.y, c.y) << c.h;
    }
}

class WarningWindow : public TkTest {};

TEST_F(WarningWindow, AgreeingByClickOrReturnRecordsItAndCloses)
{
    for (bool by_key : { false, true }) {
        kestrolane::TermsOwner owner;
        auto* popup = tk::open_window<ImportantWarningPopup>(host(), owner);
        ASSERT_NE(popup, nullptr);
        tk::Toplevel window = popup->window();
        pump();
        EXPECT_EQ(window.title(), "⚠️ Important Warning");
        EXPECT_EQ(tk::grab_current().path(), window.path());
        EXPECT_FALSE(owner.terms_agreed); // the constructor does not wait for the answer
        tk::Widget agree = find_by_text(window, "I AGREE & UNDERSTAND");
        ASSERT_FALSE(agree.empty());
        if (!by_key)
            save_screenshot(window, "important_warning");
        if (by_key) {
            press_key(agree, "Return");
        } else {
            agree.call({ "invoke" });
        }
        pump();
        EXPECT_TRUE(owner.terms_agreed) << (by_key ? "Return" : "click");
        EXPECT_FALSE(window.exists());
    }
}

TEST_F(WarningWindow, ShowsItsHeadingAndTheThreeTextsWithTheAgreeButtonFocused)
{
    kestrolane::TermsOwner owner;
    auto* popup = tk::open_window<ImportantWarningPopup>(host(), owner);
    ASSERT_NE(popup, nullptr);
    tk::Toplevel window = popup->window();
    pump();
    EXPECT_EQ(window.geometry(), "380x500+493+134"); // centred on the 1366 x 768 test screen
    EXPECT_FALSE(find_by_text(window, "⚠️ Important Warning").empty());
    // English as a label's text; Hindi and Marathi drawn by the shaper, each a label's picture.
    int pictures = 0;
    for (const tk::Widget& widget : descendants(window))
        if (widget.widget_class() == "Label" && !widget.cget("-image").empty() && widget.cget("-text") != "⚠️ Important Warning")
            ++pictures; // the heading is a picture too on Windows, where pictographs are drawn so
    EXPECT_EQ(pictures, 2);
    // Return agrees at once: the button holds the window's focus.
    EXPECT_EQ(tk::call_text({ "focus", "-lastfor", window.path() }), find_by_text(window, "I AGREE & UNDERSTAND").path());
    window.destroy();
}

TEST_F(WarningWindow, TheCloseBoxLeavesTheAgreementUnrecorded)
{
    kestrolane::TermsOwner owner;
    auto* popup = tk::open_window<ImportantWarningPopup>(host(), owner);
    tk::Toplevel window = popup->window();
    window.destroy(); // what the toolkit's default close-box handling does
    EXPECT_FALSE(owner.terms_agreed);
    EXPECT_EQ(tk::kept_object_count(), 0u);
}

} // namespace
