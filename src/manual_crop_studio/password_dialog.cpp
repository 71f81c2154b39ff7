/*
 * Asks for a password in a modal window and passes it, or nothing, to the owner's callback. ok()
 * and cancel() are the two ways out and both check that the window still exists; they meet in
 * finish(), which clears the entry, destroys the window and only then answers. An empty entry
 * never reaches finish(), so the owner can read an empty optional as giving up.
 */
#include "manual_crop_studio/password_dialog.hpp"

#include "manual_crop_studio/crop_geometry.hpp"
#include "manual_crop_studio/crop_loading.hpp"
#include "manual_crop_studio/crop_palette.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"

#include <algorithm>

namespace manual_crop {

tk::ScreenPoint password_dialog_position(int screen_width, int screen_height)
{
    return tk::centred_position(screen_width, screen_height, PASSWORD_DIALOG_WIDTH, PASSWORD_DIALOG_HEIGHT);
}

PasswordDialog::PasswordDialog(const tk::Widget& parent, const std::string& path, Answer answer)
    : m_win(parent, { { "-bg", PANEL } })
    , m_answer(std::move(answer))
{
    m_win.title("Security Check");
    m_win.geometry(std::to_string(PASSWORD_DIALOG_WIDTH) + "x" + std::to_string(PASSWORD_DIALOG_HEIGHT));
    m_win.resizable(false, false);
    m_win.transient(parent);
    m_win.grab_set();
    // The size is set above and the offset below, in two geometry calls; idle work is run between
    // them so that the size is settled before the window is placed.
    tk::update_idletasks();
    const tk::ScreenPoint at = password_dialog_position(m_win.screen_width(), m_win.screen_height());
    m_win.geometry("+" + std::to_string(at.x) + "+" + std::to_string(at.y));

    tk::Label(m_win, { { "-text", "🔐 Protected Document" }, { "-bg", PANEL }, { "-fg", WHITE }, { "-font", tk::font(PASSWORD_HEADING_FONT) } })
        .pack({ { "-padx", 24 }, { "-pady", tk::Word { 18, 5 } } });
    tk::Label(m_win, { { "-text", "Enter password to unlock:\n" + base_name(path) }, { "-bg", PANEL }, { "-fg", MUTED },
                         { "-font", tk::font(TEXT_FONT) }, { "-justify", "center" } })
        .pack({ { "-padx", 24 }, { "-pady", 8 } });
    m_entry = tk::Entry(m_win, { { "-show", "•" }, { "-width", 34 }, { "-bg", PREVIEW }, { "-fg", WHITE }, { "-insertbackground", WHITE },
                                   { "-relief", "flat" }, { "-font", tk::font(ENTRY_FONT) } });
    m_entry.pack({ { "-padx", 24 }, { "-pady", 6 }, { "-ipady", 7 } });
    tk::Frame row(m_win, { { "-bg", PANEL } });
    row.pack({ { "-pady", 16 } });
    auto button = [&row](const char* text, const char* bg, tk::Command command) {
        tk::flat_button(row, text, bg, DIALOG_BUTTON, std::move(command)).pack({ { "-side", "left" }, { "-padx", 4 } });
    };
    button("Cancel", SLATE, [this] { cancel(); });
    button("Unlock", BLUE, [this] { ok(); });
    m_entry.focus_set();
    m_win.bind("<Return>", [this] { ok(); });
    m_win.bind("<Escape>", [this] { cancel(); });
    m_win.protocol("WM_DELETE_WINDOW", [this] { cancel(); });
}

void PasswordDialog::ok()
{
    if (!m_win.exists())
        return;
    std::string password = m_entry.get();
    // Only a zero-length entry is refused. The text is not trimmed, so a single space is handed
    // over as a password.
    if (password.empty()) {
        tk::dialogs().show_warning("Required", "Password cannot be empty.", m_win);
        return;
    }
    finish(std::move(password));
}

void PasswordDialog::cancel()
{
    if (m_win.exists())
        finish(std::nullopt);
}

// Expects a living window, which both callers check, because the entry is still touched here. The
// callback is moved out of the member, so it cannot run a second time.
void PasswordDialog::finish(std::optional<std::string> password)
{
    // The password leaves no copy in a widget; the answer runs once the prompt and its grab are gone.
    // The object may go with its window: keep what runs afterwards on the stack.
    Answer answer = std::move(m_answer);
    // The entry has to be cleared before the window goes, since it is destroyed along with it.
    m_entry.erase("0", "end");
    m_win.destroy();
    if (answer)
        answer(std::move(password));
}

} // namespace manual_crop
