#include "tk/file_drop.hpp"

#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"

#include "tk/tcl_tk.hpp"

#include <memory>

namespace tk {
namespace {

constexpr const char* FILES_TYPE = "DND_Files";
constexpr const char* DROP_ERROR_TITLE = "Drop Error";

// A private interpreter for Tcl's own wording of a malformed list; never given a script.
Tcl_Interp* list_interpreter()
{
    thread_local Tcl_Interp* interpreter = Tcl_CreateInterp();
    return interpreter;
}

// Decodes the code point at `text[i]`, advancing `i`; a malformed byte gives -1.
long next_code_point(std::string_view text, std::size_t& i)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
        ++i;
        return -1;
    }
    long code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        code = (code << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return code;
}

bool is_x11()
{
    static const bool x11 = [] {
        util::Result<std::string> system = try_call({ "tk", "windowingsystem" });
        return system.ok() && system.value() == "x11";
    }();
    return x11;
}

} // namespace

util::Result<std::vector<std::string>> split_drop_data(std::string_view data)
{
    Tcl_Interp* interpreter = list_interpreter();
    Tcl_Obj* list = Tcl_NewStringObj(data.data(), static_cast<int>(data.size()));
    Tcl_IncrRefCount(list);
    int count = 0;
    Tcl_Obj** elements = nullptr;
    if (Tcl_ListObjGetElements(interpreter, list, &count, &elements) != TCL_OK) {
        std::string reason = from_tcl(Tcl_GetObjResult(interpreter));
        Tcl_ResetResult(interpreter);
        Tcl_DecrRefCount(list);
        return util::Result<std::vector<std::string>>::failure("The dropped files could not be read: " + reason + ".");
    }
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        paths.push_back(from_tcl(elements[i]));
    Tcl_DecrRefCount(list);
    for (const std::string& path : paths)
        if (path.find('\0') != std::string::npos)
            return util::Result<std::vector<std::string>>::failure("The dropped files could not be read: a path holds a NUL character.");
    return paths;
}

std::string dropped_file_name(std::string_view path)
{
    std::string bytes;
    bytes.reserve(path.size());
    for (std::size_t i = 0; i < path.size();) {
        const long code = next_code_point(path, i);
        if (code < 0 || code > 0xFF)
            return std::string(path);
        bytes += static_cast<char>(code);
    }
    return bytes;
}

FileDropSupport load_file_drop()
{
    if (!initialized())
        return {};
    // `package require` finds the extension on the interpreter's package path; a failure of any kind
    // (not there, a library that does not load, a script error inside it) only means: no drop.
    if (!try_call({ "package", "require", "tkdnd" }).ok())
        return {};
    return { true, FILES_TYPE };
}

std::vector<std::string> drop_target_types(const Widget& target)
{
    util::Result<std::string> types = try_call({ "bind", target.path(), "<<DropTargetTypes>>" });
    if (!types.ok())
        return {};
    util::Result<std::vector<std::string>> split = split_drop_data(types.value());
    return split.ok() ? std::move(split.value()) : std::vector<std::string> {};
}

bool register_file_drop(const Widget& target, const FileDropSupport& support, DroppedPath on_path, DropFailure on_failure)
{
    if (!support.available || target.empty())
        return false;
    if (!drop_target_types(target).empty())
        return true;
    if (!on_failure) {
        Widget window = target;
        on_failure = [window](const std::string& message) {
            tk::dialogs().show_error(DROP_ERROR_TITLE, message, window.exists() ? window.toplevel() : Widget {});
        };
    }
    const bool x11 = is_x11();
    auto handlers = std::make_shared<std::pair<DroppedPath, DropFailure>>(std::move(on_path), std::move(on_failure));
    const std::string owner = target.path();
    try {
        call({ "tkdnd::drop_target", "register", target.path(), Word { support.files_type } });
        std::string command = register_command(
            ArgsCommand([handlers, owner, x11](const std::vector<std::string>& args) {
                std::string data = args.empty() ? std::string() : args.front();
                // The drop conversation ends first; the document is opened once the file manager
                // has its answer.
                after_idle([handlers, x11, data = std::move(data)] {
                    util::Result<std::vector<std::string>> paths = split_drop_data(data);
                    if (!paths.ok()) {
                        handlers->second(paths.message());
                        return;
                    }
                    if (paths->empty())
                        return;
                    handlers->first(x11 ? dropped_file_name(paths->front()) : paths->front());
                }, owner);
            }),
            owner);
        // The extension substitutes %D with the data as one quoted word and evaluates the binding at
        // global level; the binding's result is the action reported to the drag source. Always "copy":
        // a "move" would let the file manager delete the operator's file after the drop.
        call({ "bind", target.path(), "<<Drop>>", Word(Words { command, "%D" }).text() + "; return -level 0 copy" });
        return true;
    } catch (const Error&) {
        (void)try_call({ "tkdnd::drop_target", "unregister", target.path() });
        return false;
    }
}

} // namespace tk
