#pragma once
// "⚠️ Important Warning": the legal disclaimer in English, Hindi and Marathi, acknowledged with
// "I AGREE & UNDERSTAND", which records the agreement on the owner and closes the window.
#include "tk/shaped_text.hpp"
#include "tk/toplevel.hpp"

#include <vector>

namespace kestrolane {

struct TermsOwner {
    bool terms_agreed = false;
};

class ImportantWarningPopup {
public:
    ImportantWarningPopup(const tk::Widget& parent_root, TermsOwner& app_instance);
    const tk::Toplevel& window() const { return m_win; }

private:
    void on_agree();

    tk::Toplevel m_win;
    TermsOwner& m_app;
    std::vector<tk::ShapedText> m_texts; // the Devanagari paragraphs, drawn by the text shaper
};

// Where the window goes: centred on the screen by its fixed 380 x 500 size (tk::centred_position).
using PopupPosition = tk::ScreenPoint;
PopupPosition warning_popup_position(int screen_width, int screen_height);

} // namespace kestrolane
