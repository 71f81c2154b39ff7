#include "workspaces/security_check_dialog.hpp"

#include "tk/interpreter.hpp"
#include "workspaces/workspace_look.hpp"

#include <algorithm>

namespace kestrolane {
namespace {

constexpr const char* DIALOG_BG = workspace_look::PANEL;

// Overwrites the bytes of a password copy before its memory goes back to the allocator.
void wipe(std::string& text)
{
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

} // namespace

DialogPosition security_check_position(int screen_width, int screen_height, int height)
{
    return tk::centred_position(screen_width, screen_height, SECURITY_CHECK_WIDTH, height);
}

void open_security_check_fonts()
{
    for (const tk::Font& role : { workspace_look::DIALOG_HEADING_FONT, workspace_look::TEXT_FONT, workspace_look::DIALOG_ENTRY_FONT,
             workspace_look::BUTTON_FONT, workspace_look::UNLOCK_BUTTON.font })
        (void)tk::font(role);
}

SecurityCheckDialog::SecurityCheckDialog(const tk::Widget& root, Verify verify, const SecurityCheckStyle& style)
    : m_pwd_win(root)
    , m_verify(std::move(verify))
{
    m_pwd_win.title(SECURITY_CHECK_TITLE);
    // Size and place are known before anything shows (the screen's size needs no mapped window), so
    // the dialog maps once, whole and where it stays: the operator waits for it after the file dialog.
    DialogPosition at = security_check_position(m_pwd_win.screen_width(), m_pwd_win.screen_height(), style.height);
    m_pwd_win.geometry(std::to_string(SECURITY_CHECK_WIDTH) + "x" + std::to_string(style.height) + "+" + std::to_string(at.x) + "+"
        + std::to_string(at.y));
    m_pwd_win.configure({ { "-bg", DIALOG_BG } });

    tk::Label(m_pwd_win, { { "-text", "Protected Document" }, { "-font", tk::font(workspace_look::DIALOG_HEADING_FONT) }, { "-fg", workspace_look::BUTTON_TEXT },
                             { "-bg", DIALOG_BG } })
        .pack({ { "-pady", tk::Word({ style.heading_pady_top, 5 }) } });
    if (style.hint)
        tk::Label(m_pwd_win, { { "-text", style.hint }, { "-font", tk::font(workspace_look::TEXT_FONT) }, { "-fg", workspace_look::MUTED }, { "-bg", DIALOG_BG } })
            .pack();
    m_pwd_entry = tk::create("ttk::entry", m_pwd_win, { { "-show", "*" }, { "-font", tk::font(workspace_look::DIALOG_ENTRY_FONT) }, { "-justify", "center" } })
                      .as<tk::Entry>();
    m_pwd_entry.pack({ { "-fill", "x" }, { "-padx", 50 }, { "-pady", 15 } });
    m_pwd_entry.focus_set();
    // Tk gives a new window the focus only when the system hands it the keyboard, which Windows (and
    // wine) may not do for a window that takes the grab as it opens: once the entry shows, it takes
    // the keyboard outright.
    m_pwd_entry.bind("<Map>", [entry = m_pwd_entry] { tk::call({ "focus", "-force", entry.path() }); });
    m_error_label = tk::Label(m_pwd_win, { { "-text", "" }, { "-fg", workspace_look::DIALOG_ERROR }, { "-bg", DIALOG_BG }, { "-font", tk::font(workspace_look::BUTTON_FONT) } });
    m_error_label.pack();
    m_pwd_win.bind("<Return>", [this] { verify_and_process(); });
    // The close box still just closes the dialog, but never with a password left in the entry.
    m_pwd_win.protocol("WM_DELETE_WINDOW", [this] { close(); });
    tk::flat_button(m_pwd_win, style.unlock_text, style.unlock_bg, workspace_look::UNLOCK_BUTTON, [this] { verify_and_process(); })
        .pack({ { "-ipadx", 20 }, { "-ipady", 5 } });
    // Last: taking the grab maps the finished dialog.
    m_pwd_win.grab_set();
}

void SecurityCheckDialog::verify_and_process()
{
    if (!m_pwd_win.exists())
        return;
    std::string password = m_pwd_entry.get();
    m_verify(*this, password);
    wipe(password);
}

void SecurityCheckDialog::reject()
{
    if (!m_pwd_win.exists())
        return;
    m_error_label.configure({ { "-text", INCORRECT_PASSWORD_TEXT } });
    m_pwd_entry.erase("0", "end");
}

void SecurityCheckDialog::close()
{
    if (!m_pwd_win.exists())
        return;
    m_pwd_entry.erase("0", "end");
    m_pwd_win.destroy();
}

} // namespace kestrolane
