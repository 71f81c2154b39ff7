#include "file_drop_driver.hpp"

#include "tk/interpreter.hpp"

#include <cctype>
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
    tk::call({ "selection", "own", "-selection", "XdndSelection", SOURCE });
    tk::call({ "selection", "handle", "-selection", "XdndSelection", "-type", "text/uri-list", SOURCE, "::kltest::serve" });
}

std::string run_drop(const tk::Widget& target)
{
    const std::string source_id = tk::call_text({ "winfo", "id", SOURCE });
    tk::call({ "tkdnd::xdnd::_HandleXdndEnter", target.toplevel().path(), source_id, tk::Word { "text/uri-list" } });
    const std::string position = tk::call_text({ "tkdnd::xdnd::_HandleXdndPosition", target.path(), 10, 10, source_id });
    if (position == "refuse_drop") {
        tk::call({ "tkdnd::xdnd::_HandleXdndLeave" });
        return position;
    }
    return tk::call_text({ "tkdnd::xdnd::_HandleXdndDrop", 0 });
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
