/*
 * Tests the warning window from its position on the screen down to the pixels of its drawn
 * paragraphs. Each window test opens the popup with a TermsOwner of its own, then reads the real
 * Tk widgets by text or packing order. The popup writes the answer into that owner and goes away
 * with its window, so after a close the tests look at the owner and the window handle, no longer
 * at the popup pointer.
 */
#include "tk_harness.hpp"

#include "imaging/pixel_maps.hpp"
#include "main/important_warning_popup.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "tk/shaped_text.hpp"

#include <algorithm>
#include <sstream>

using namespace testing_support;
using kestrolane::ImportantWarningPopup;

namespace {

TEST(WarningPopup, CentredByItsFixedSize)
{
    struct Case {
        int w, h, x, y;
    };
    // The place is half of what the 380 x 500 window leaves free: (1366 - 380) / 2 = 493 and (768
    // - 500) / 2 = 134. A width of 1365 leaves 985, and the half pixel is dropped to 492. On 360 x
    // 480 both would be -10, and 0 is taken instead.
    for (Case c : { Case { 1366, 768, 493, 134 }, Case { 1920, 1080, 770, 290 }, Case { 1365, 768, 492, 134 }, Case { 360, 480, 0, 0 } }) {
        kestrolane::PopupPosition at = kestrolane::warning_popup_position(c.w, c.h);
        EXPECT_EQ(at.x, c.x) << c.w;
        EXPECT_EQ(at.y, c.y) << c.h;
    }
}

class WarningWindow : public TkTest {};

// The two paragraphs the window draws through the shaper, as its design gives them.
constexpr const char* HINDI = "यह सॉफ़्टवेयर केवल मूल दस्तावेज़ों को स्मार्ट-क्रॉप और प्रिंट करने का टूल है। इसमें दस्तावेज़ों में बदलाव (Edit) या "
                             "डेटा सेव करने की कोई सुविधा नहीं है।";
// These texts are compared as rendered pixels, so one changed letter here or in the window fails
// EachRowTakesItsDesignedLookInItsOrder.
constexpr const char* MARATHI = "हे सॉफ्टवेअर केवळ मूळ कागदपत्रे स्मार्ट-क्रॉप आणि प्रिंट करण्यासाठी आहे. यामध्ये कोणताही बदल (Edit) किंवा डेटा "
                               "सेव्ह करण्याची सुविधा नाही.";

TEST_F(WarningWindow, AgreeingByClickOrReturnRecordsItAndCloses)
{
    // Agreeing closes the window, so each way of agreeing gets a new window and an owner with
    // nothing recorded.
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
    // The kept object must go with its window; one left over would show here as a count above 0.
    EXPECT_EQ(tk::kept_object_count(), 0u);
}

// The window's rows in their packing order, each in its designed font, colours and padding; the Hindi
// and Marathi paragraphs are the shaper's pictures of their texts, 10 points, wrapped at 340 px.
TEST_F(WarningWindow, EachRowTakesItsDesignedLookInItsOrder)
{
    kestrolane::TermsOwner owner;
    auto* popup = tk::open_window<ImportantWarningPopup>(host(), owner);
    ASSERT_NE(popup, nullptr);
    tk::Toplevel window = popup->window();
    pump();
    // `pack slaves` lists the paths in packing order, separated by spaces, so the row numbers
    // below are places in that order.
    std::istringstream packed(tk::call_text({ "pack", "slaves", window.path() }));
    std::vector<tk::Widget> rows;
    for (std::string path; packed >> path;)
        rows.emplace_back(path);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(window.cget("-bg"), "#fef3c7");
    expect_look(rows[0], "heading", { { "-text", "⚠️ Important Warning" }, { "-font", "16 bold" }, { "-fg", "#b45309" }, { "-bg", "#fef3c7" } }, { { "-pady", "15 10" } });
    expect_look(rows[1], "English", { { "-font", "10 bold" }, { "-fg", "#1e293b" }, { "-bg", "#fef3c7" }, { "-wraplength", "340" }, { "-justify", "left" } },
        { { "-padx", "20" }, { "-pady", "5" } });
    for (int row : { 2, 4 })
        expect_look(rows[row], "separator", { { "-bg", "#d97706" }, { "-height", "1" } }, { { "-fill", "x" }, { "-padx", "30" }, { "-pady", "5" } });
    const char* const shaped[] = { HINDI, MARATHI };
    for (int i = 0; i < 2; ++i) {
        // The paragraphs are rows 3 and 5: heading, English, line, Hindi, line, Marathi, button.
        const tk::Widget& label = rows[3 + 2 * i];
        expect_look(label, "shaped paragraph", { { "-bg", "#fef3c7" } }, { { "-padx", "20" }, { "-pady", "5" } });
        const imaging::Image expected = imaging::convert(
            tk::render_text(shaped[i], tk::TextStyle { .size = 10, .colour = "#1e293b", .background = "#fef3c7", .wrap_width = 340 }), imaging::Mode::RGB);
        const imaging::Image shown = photo_pixels(label.cget("-image"));
        // Equal sizes are asserted first because std::equal reads as many bytes from `expected` as
        // `shown` holds.
        ASSERT_EQ(shown.width(), expected.width()) << i;
        ASSERT_EQ(shown.height(), expected.height()) << i;
        EXPECT_TRUE(std::equal(shown.data(), shown.data() + shown.byte_size(), expected.data())) << "paragraph " << i;
    }
    expect_look(rows[6], "agree", { { "-text", "I AGREE & UNDERSTAND" }, { "-font", "10 bold" }, { "-fg", "white" }, { "-bg", "#d97706" }, { "-relief", "flat" }, { "-cursor", "hand2" } },
        { { "-pady", "15" }, { "-ipadx", "10" }, { "-ipady", "5" } });
    window.destroy();
}

} // namespace
