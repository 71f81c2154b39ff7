#pragma once
// "Security Check": the manual crop studio's one-try password prompt for a locked PDF. It asks and
// hands the answer to its owner, who decides: the typed text exactly as typed (never empty: an empty
// try is answered "Required" and the prompt stays), or nothing when the operator gives up (Cancel,
// Escape, the close box). The prompt never opens the document itself.
#include "tk/toplevel.hpp"
#include "tk/widget.hpp"

#include <functional>
#include <optional>
#include <string>

namespace manual_crop {

inline constexpr int PASSWORD_DIALOG_WIDTH = 440;
inline constexpr int PASSWORD_DIALOG_HEIGHT = 230;

// The prompt's top-left corner: centred on the screen by its fixed size (tk::centred_position).
tk::ScreenPoint password_dialog_position(int screen_width, int screen_height);

class PasswordDialog {
public:
    // Called once, after the prompt's window is gone; not called when the prompt is destroyed with
    // its parent.
    using Answer = std::function<void(std::optional<std::string> password)>;

    // Opens the prompt for the document at `path` (its base name is shown) over `parent`, with the
    // input grab and the focus in the masked entry, centred on the screen, and returns at once.
    PasswordDialog(const tk::Widget& parent, const std::string& path, Answer answer);
    const tk::Toplevel& window() const { return m_win; }
    const tk::Entry& entry() const { return m_entry; }

    // "Unlock" and Return: hands over a non-empty entry; an empty one gets the "Required" warning.
    void ok();
    // "Cancel", Escape and the close box: hands over nothing.
    void cancel();

private:
    void finish(std::optional<std::string> password);

    tk::Toplevel m_win;
    tk::Entry m_entry;
    Answer m_answer;
};

} // namespace manual_crop
