#include "file_drop_driver.hpp"

#include "tk/interpreter.hpp"

#include <cctype>
#include <cstdio>

namespace testing_support {
namespace {

constexpr const char* SOURCE = ".kl_drag_source";

// Tcl for the test's side only: constant scripts, every value goes in through a variable.
//
// The drop selection is one for the whole screen, and test processes run side by side: fetching the
// data over it would let one test's drop read another's. So the fetch alone is replaced by the
// extension's own reading of what the source serves (its text/uri-list normalisation, the very step
// that runs on the fetched bytes); everything before and after it is the extension's.
void install_source()
{
    tk::call({ "namespace", "eval", "::kltest", "" });
    if (tk::call_text({ "info", "procs", "::kltest::real_get" }).empty()) {
        tk::call({ "rename", "tkdnd::xdnd::_GetDroppedData", "::kltest::real_get" });
        tk::call({ "proc", "tkdnd::xdnd::_GetDroppedData", "time",
            "if {$::kltest::raw} { return $::kltest::served }; tkdnd::xdnd::_normalise_data text/uri-list $::kltest::served" });
    }
    if (tk::call_text({ "winfo", "exists", SOURCE }) == "0") {
        tk::call({ "toplevel", SOURCE });
        tk::call({ "wm", "withdraw", SOURCE });
    }
}

bool lies_on(const std::string& widget, int x, int y)
{
    if (tk::call_text({ "winfo", "viewable", widget }) != "1")
        return false;
    const int left = tk::call_int({ "winfo", "rootx", widget }), top = tk::call_int({ "winfo", "rooty", widget });
    return x >= left && y >= top && x < left + tk::call_int({ "winfo", "width", widget }) && y < top + tk::call_int({ "winfo", "height", widget });
}

// The widget the extension's X11 part names for a point of `top`: the child of the top-level window
// whose area holds the point (the last one stacked, when several do), or the top-level itself.
// Worked out from the layout, so that windows of other test processes over ours do not matter.
std::string resolved_at(const tk::Widget& top, int x, int y)
{
    std::string found = top.path();
    for (const tk::Widget& child : top.children())
        if (child.toplevel() == top && lies_on(child.path(), x, y))
            found = child.path();
    return found;
}

// The drop with the pointer at the screen point (x, y) of `top`.
std::string run_drop_at(const tk::Widget& top, int x, int y, const std::string& served, bool raw)
{
    install_source();
    tk::call({ "set", "::kltest::served", served });
    tk::call({ "set", "::kltest::raw", raw ? 1 : 0 });
    const std::string resolved = resolved_at(top, x, y);
    const std::string source_id = tk::call_text({ "winfo", "id", SOURCE });
    tk::call({ "tkdnd::xdnd::_HandleXdndEnter", top.path(), source_id, tk::Word { "text/uri-list" } });
    const std::string position = tk::call_text({ "tkdnd::xdnd::_HandleXdndPosition", resolved, x, y, source_id });
    if (position == "refuse_drop") {
        tk::call({ "tkdnd::xdnd::_HandleXdndLeave" });
        return position;
    }
    return tk::call_text({ "tkdnd::xdnd::_HandleXdndDrop", 0 });
}

std::string run_drop(const tk::Widget& target, const std::string& served, bool raw)
{
    tk::update_idletasks();
    const int x = tk::call_int({ "winfo", "rootx", target.path() }) + tk::call_int({ "winfo", "width", target.path() }) / 2;
    const int y = tk::call_int({ "winfo", "rooty", target.path() }) + tk::call_int({ "winfo", "height", target.path() }) / 2;
    return run_drop_at(target.toplevel(), x, y, served, raw);
}

} // namespace

std::string file_uri(const std::string& path)
{
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

std::string drop_uri_list(const tk::Widget& target, const std::string& uri_list) { return run_drop(target, uri_list, false); }

std::string drop_files(const tk::Widget& target, const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& path : paths)
        list += file_uri(path) + "\r\n";
    return drop_uri_list(target, list);
}

std::string drop_files_at(const tk::Widget& window, int x, int y, const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& path : paths)
        list += file_uri(path) + "\r\n";
    tk::update_idletasks();
    return run_drop_at(window.toplevel(), x, y, list, false);
}

std::string drop_raw_data(const tk::Widget& target, const std::string& data) { return run_drop(target, data, true); }

} // namespace testing_support
