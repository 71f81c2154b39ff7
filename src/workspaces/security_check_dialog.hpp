#pragma once
// "🔒 Security Check": the modal password prompt of the card workspaces. It asks, and the workspace
// decides: each try hands the typed text to the workspace, which either closes the dialog (the
// document opened, or failed for a reason no password can mend) or rejects the password, after which
// the dialog shows "❌ Incorrect Password" and waits for the next try, as often as the operator likes.
#include "tk/toplevel.hpp"
#include "tk/widget.hpp"

#include <functional>
#include <string>

namespace kestrolane {

inline constexpr const char* SECURITY_CHECK_TITLE = "🔒 Security Check";
inline constexpr const char* INCORRECT_PASSWORD_TEXT = "❌ Incorrect Password";
inline constexpr int SECURITY_CHECK_WIDTH = 380;
inline constexpr int SECURITY_CHECK_HEIGHT = 220;

// What differs between the workspaces' dialogs; the defaults are the Aadhaar workspaces' dialog.
struct SecurityCheckStyle {
    int height = SECURITY_CHECK_HEIGHT;
    int heading_pady_top = 20;
    const char* hint = nullptr; // a grey line under the heading, when given
    const char* unlock_text = "Unlock";
    const char* unlock_bg = "#10b981";
};

// Opens the fonts the dialog draws with; they stay open from then on (tk::font), so that the first
// dialog of the process does not match them while the operator waits for it. A workspace calls it
// as it is built.
void open_security_check_fonts();

class SecurityCheckDialog {
public:
    // Called with the dialog and the text of the entry, unchanged (it may be empty).
    using Verify = std::function<void(SecurityCheckDialog& dialog, const std::string& password)>;

    // Opens the dialog over `root` with the input grab and the keyboard focus in the masked entry,
    // and returns at once; the dialog's "Unlock" button and Return anywhere in it run `verify`.
    SecurityCheckDialog(const tk::Widget& root, Verify verify, const SecurityCheckStyle& style = {});
    const tk::Toplevel& window() const { return m_pwd_win; }

    // The password was not accepted: the error line says so and the entry is emptied.
    void reject();
    // Empties the entry, so that no password outlives the dialog in a widget, and closes it.
    void close();

    void verify_and_process();

private:
    tk::Toplevel m_pwd_win;
    tk::Entry m_pwd_entry;
    tk::Label m_error_label;
    Verify m_verify;
};

// The dialog's top-left corner: centred on the screen by its fixed size (tk::centred_position).
using DialogPosition = tk::ScreenPoint;
DialogPosition security_check_position(int screen_width, int screen_height, int height = SECURITY_CHECK_HEIGHT);

} // namespace kestrolane
