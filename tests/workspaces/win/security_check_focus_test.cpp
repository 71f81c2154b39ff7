// "🔒 Security Check" on Windows: the password entry holds the keyboard once the dialog shows, in
// Tk's view and in the system's (the dialog holds the keyboard), so that the operator types straight in.
#include "tk_harness.hpp"

#include "tk/interpreter.hpp"
#include "workspaces/security_check_dialog.hpp"

#include <windows.h>

#include <cstdlib>

using namespace testing_support;

namespace {

class SecurityCheckFocus : public TkTest {};

tk::Widget entry_of(const tk::Widget& dialog)
{
    for (const tk::Widget& widget : descendants(dialog))
        if (widget.widget_class() == "TEntry")
            return widget;
    return {};
}

TEST_F(SecurityCheckFocus, ThePasswordEntryTakesTheKeyboardOnceShown)
{
    std::string tried;
    kestrolane::SecurityCheckDialog dialog(host(), [&](kestrolane::SecurityCheckDialog& shown, const std::string& password) {
        tried = password;
        shown.close();
    });
    const tk::Widget entry = entry_of(dialog.window());
    ASSERT_FALSE(entry.empty());
    // Tk keeps the system's focus on the dialog's own window and hands keys to its focus widget.
    const HWND dialog_window = reinterpret_cast<HWND>(std::strtoull(tk::call_text({ "winfo", "id", dialog.window().path() }).c_str(), nullptr, 0));
    // Bounded: the system hands the focus over in its own time.
    for (int round = 0; round < 50 && tk::call_text({ "focus" }) != entry.path(); ++round)
        pump_for(100);
    EXPECT_EQ(tk::call_text({ "focus" }), entry.path()) << "Tk's focus";
    ASSERT_NE(GetFocus(), nullptr) << "the system's focus";
    EXPECT_EQ(GetAncestor(GetFocus(), GA_ROOT), GetAncestor(dialog_window, GA_ROOT)) << "the system's focus is in the dialog";

    // Typing goes to it: a key the system delivers to the focused window lands in the entry.
    for (const char key : std::string("AB")) {
        PostMessageW(GetFocus(), WM_CHAR, static_cast<WPARAM>(key), 0);
        pump();
    }
    EXPECT_EQ(tk::call_text({ entry.path(), "get" }), "AB");
    tk::call({ "event", "generate", entry.path(), "<Return>" });
    pump();
    EXPECT_EQ(tried, "AB");
}

} // namespace
