/*
 * Builds a fixed-size window that holds the input grab until the operator agrees or the window is
 * gone. The constructor does the whole layout, placing the window first and then stacking the
 * English label and two paragraphs drawn as images. The button and the Return key both lead to
 * on_agree(), which writes the result into the TermsOwner passed in. That owner is held by
 * reference, so it must outlive the window.
 */
#include "main/important_warning_popup.hpp"

#include "main/resources.hpp"
#include "main/shell_look.hpp"
#include "tk/interpreter.hpp"

#include <algorithm>

namespace kestrolane {
namespace {

constexpr const char* POPUP_BG = shell_look::WARNING_PAPER;
// The width matches the text: 340 px of wrapped lines plus 20 px of padding on both sides make
// 380.
constexpr int POPUP_WIDTH = 380, POPUP_HEIGHT = 500;
constexpr const char* TEXT_FG = shell_look::WARNING_TEXT;

constexpr const char* ENG_TXT = "This software is exclusively a smart-cropping and printing utility for original documents. It DOES NOT "
                                "possess any editing, modification, or data-saving capabilities.";
constexpr const char* HIN_TXT = "यह सॉफ़्टवेयर केवल मूल दस्तावेज़ों को स्मार्ट-क्रॉप और प्रिंट करने का टूल है। इसमें दस्तावेज़ों में बदलाव (Edit) या "
                                "डेटा सेव करने की कोई सुविधा नहीं है।";
constexpr const char* MAR_TXT = "हे सॉफ्टवेअर केवळ मूळ कागदपत्रे स्मार्ट-क्रॉप आणि प्रिंट करण्यासाठी आहे. यामध्ये कोणताही बदल (Edit) किंवा डेटा "
                                "सेव्ह करण्याची सुविधा नाही.";

} // namespace

PopupPosition warning_popup_position(int screen_width, int screen_height)
{
    return tk::centred_position(screen_width, screen_height, POPUP_WIDTH, POPUP_HEIGHT);
}

ImportantWarningPopup::ImportantWarningPopup(const tk::Widget& parent_root, TermsOwner& app_instance)
    : m_win(parent_root)
    , m_app(app_instance)
{
    apply_app_icon(m_win);
    m_win.title("⚠️ Important Warning");
    m_win.geometry(std::to_string(POPUP_WIDTH) + "x" + std::to_string(POPUP_HEIGHT));
    m_win.configure({ { "-bg", POPUP_BG } });
    m_win.topmost(true);
    m_win.grab_set();
    // Lets Tk work off the pending size and configuration requests before the window is placed.
    tk::update_idletasks();
    PopupPosition at = warning_popup_position(m_win.screen_width(), m_win.screen_height());
    m_win.geometry("+" + std::to_string(at.x) + "+" + std::to_string(at.y));

    tk::Label(m_win, { { "-text", "⚠️ Important Warning" }, { "-font", tk::font(shell_look::WINDOW_TITLE_FONT) }, { "-fg", shell_look::WARNING_HEADING }, { "-bg", POPUP_BG } })
        .pack({ { "-pady", tk::Word({ 15, 10 }) } });
    tk::Label(m_win, { { "-text", ENG_TXT }, { "-font", tk::font(shell_look::EMPHASIS_FONT) }, { "-fg", TEXT_FG }, { "-bg", POPUP_BG },
                         { "-wraplength", 340 }, { "-justify", "left" } })
        .pack({ { "-padx", 20 }, { "-pady", 5 } });
    auto separator = [&] { tk::Frame(m_win, { { "-bg", shell_look::WARNING_ACCENT }, { "-height", 1 } }).pack({ { "-fill", "x" }, { "-padx", 30 }, { "-pady", 5 } }); };
    // Tk cannot shape Devanagari: the two paragraphs are drawn by the text shaper, wrapped at 340 px.
    auto shaped = [&](const char* text) {
        // A label refers to its image by name only, so the drawn paragraphs are kept in a member
        // and outlast the constructor.
        m_texts.emplace_back(text, tk::TextStyle { .size = 10, .colour = TEXT_FG, .background = POPUP_BG, .wrap_width = 340 });
        tk::Label(m_win, { { "-image", m_texts.back().photo().name() }, { "-bg", POPUP_BG } }).pack({ { "-padx", 20 }, { "-pady", 5 } });
    };
    // Room for both paragraphs up front: otherwise the second emplace_back could reallocate and
    // move the first, whose image a label already uses.
    m_texts.reserve(2);
    separator();
    shaped(HIN_TXT);
    separator();
    shaped(MAR_TXT);

    tk::Button agree_btn = tk::flat_button(m_win, "I AGREE & UNDERSTAND", shell_look::WARNING_ACCENT, shell_look::WARNING_BUTTON, [this] { on_agree(); });
    agree_btn.pack({ { "-pady", 15 }, { "-ipadx", 10 }, { "-ipady", 5 } });
    // Tk buttons do not react to Return by themselves, and the binding fires only while the button
    // has the focus, hence focus_set() below.
    agree_btn.bind("<Return>", [this] { on_agree(); });
    agree_btn.focus_set();
}

void ImportantWarningPopup::on_agree()
{
    // The flag is set before the window goes, so code that reacts to the destruction already sees
    // the agreement.
    m_app.terms_agreed = true;
    m_win.destroy();
}

} // namespace kestrolane
