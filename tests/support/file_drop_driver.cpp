#include "file_drop_driver.hpp"

#include "tk/interpreter.hpp"

#include <cctype>
#include <chrono>
#include <thread>
#include <cstdio>

namespace testing_support {
namespace {

constexpr const char* SOURCE = ".kl_drag_source";

// Tcl for the test's side only: constant scripts, every value goes in through a variable.
void install_source()
{
    tk::call({ "namespace", "eval", "::kltest", "" });
    tk::call({ "proc", "::kltest::serve", "offset max", "string range $::kltest::served $offset [expr {$offset + $max - 1}]" });
    if (tk::call_text({ "winfo", "exists", SOURCE }) == "0") {
        tk::call({ "toplevel", SOURCE });
        tk::call({ "wm", "withdraw", SOURCE });
    }
}

// The drop selection is one for the whole screen, and test processes running beside this one take it
// for their own drops: it is taken right before the drop, and the drop is tried again when it was lost.
void own_selection()
{
    tk::call({ "selection", "own", "-selection", "XdndSelection", SOURCE });
    tk::call({ "selection", "handle", "-selection", "XdndSelection", "-type", "text/uri-list", SOURCE, "::kltest::serve" });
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

std::string run_drop_once(const tk::Widget& target)
{
    tk::update_idletasks();
    const int x = tk::call_int({ "winfo", "rootx", target.path() }) + tk::call_int({ "winfo", "width", target.path() }) / 2;
    const int y = tk::call_int({ "winfo", "rooty", target.path() }) + tk::call_int({ "winfo", "height", target.path() }) / 2;
    const std::string resolved = resolved_at(target.toplevel(), x, y);
    const std::string source_id = tk::call_text({ "winfo", "id", SOURCE });
    tk::call({ "tkdnd::xdnd::_HandleXdndEnter", target.toplevel().path(), source_id, tk::Word { "text/uri-list" } });
    const std::string position = tk::call_text({ "tkdnd::xdnd::_HandleXdndPosition", resolved, x, y, source_id });
    if (position == "refuse_drop") {
        tk::call({ "tkdnd::xdnd::_HandleXdndLeave" });
        return position;
    }
    own_selection();
    return tk::call_text({ "tkdnd::xdnd::_HandleXdndDrop", 0 });
}

std::string run_drop(const tk::Widget& target)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return run_drop_once(target);
        } catch (const tk::Error& error) {
            if (attempt == 10 || std::string(error.what()).find("XdndSelection") == std::string::npos)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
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

std::string drop_uri_list(const tk::Widget& target, const std::string& uri_list)
{
    install_source();
    tk::call({ "set", "::kltest::served", uri_list });
    return run_drop(target);
}

std::string drop_files(const tk::Widget& target, const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& path : paths)
        list += file_uri(path) + "\r\n";
    return drop_uri_list(target, list);
}

std::string drop_raw_data(const tk::Widget& target, const std::string& data)
{
    install_source();
    tk::call({ "set", "::kltest::served", "" });
    tk::call({ "set", "::kltest::raw", data });
    // The extension still matches the types, substitutes the data into the binding and runs it; only
    // fetching the data from the source is replaced.
    tk::call({ "rename", "tkdnd::xdnd::_GetDroppedData", "::kltest::real_get" });
    tk::call({ "proc", "tkdnd::xdnd::_GetDroppedData", "time", "return $::kltest::raw" });
    std::string action;
    std::string failure;
    try {
        action = run_drop(target);
    } catch (const tk::Error& error) {
        failure = error.what();
    }
    tk::call({ "rename", "tkdnd::xdnd::_GetDroppedData", "" });
    tk::call({ "rename", "::kltest::real_get", "tkdnd::xdnd::_GetDroppedData" });
    if (!failure.empty())
        throw tk::Error(failure);
    return action;
}

} // namespace testing_support
