#include "tk/file_drop.hpp"

#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"

#include "tk/tcl_tk.hpp"
#include "tk/window_system.hpp"
#include "util/path_text.hpp"
#include "util/utf8.hpp"

#include <cctype>
#include <cstdlib>
#include <filesystem>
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

// The extension's X11 part reads a text/uri-list by splitting it at every blank and stripping
// "file://" from each word: "file://localhost/a.png" becomes "localhost/a.png" and a comment line a
// row of bogus names. Its reading is replaced by uri_list_names for that type; any other type still
// goes through its own. Where the extension has no such step (not X11), nothing changes.
constexpr const char* READ = "::kl::read_uri_list";

// READ data: the names uri_list_names finds in `data`, as a Tcl list. A plain command of the
// interpreter for its whole life, as the extension's own reading was.
int read_uri_list(ClientData, Tcl_Interp* interpreter, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interpreter, 1, objv, "data");
        return TCL_ERROR;
    }
    try {
        Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
        for (const std::string& name : uri_list_names(from_tcl(objv[1]), Tcl_GetHostName()))
            Tcl_ListObjAppendElement(interpreter, list, Tcl_NewStringObj(name.data(), static_cast<int>(name.size())));
        Tcl_SetObjResult(interpreter, list);
        return TCL_OK;
    } catch (const std::exception& error) {
        Tcl_SetObjResult(interpreter, Tcl_NewStringObj(error.what(), -1));
        return TCL_ERROR;
    }
}

void read_uri_lists_ourselves()
{
    constexpr const char* OWN = "::tkdnd::xdnd::_normalise_data";
    constexpr const char* THEIRS = "::kl::tkdnd_normalise_data";
    if (call_text({ "info", "commands", OWN }).empty() || !call_text({ "info", "commands", THEIRS }).empty())
        return;
    call({ "namespace", "eval", "::kl", "" });
    call({ "rename", OWN, THEIRS });
    Tcl_CreateObjCommand(interp(), READ, read_uri_list, nullptr, nullptr);
    call({ "proc", OWN, Word { "type", "data" },
        std::string("if {[string match text/uri-list* $type]} { return [") + READ + " $data] }\n"
        "return [" + THEIRS + " $type $data]" });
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
    // Tcl 8.6 damages its own heap when it splits malformed UTF-8 as a list (found by fuzzing). Drop
    // data comes out of a Tcl value and is always well-formed; this keeps it so whatever the caller.
    const std::string text = utf8::sanitize(data);
    Tcl_Obj* list = Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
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

std::vector<std::string> uri_list_names(std::string_view uri_list, std::string_view host_name)
{
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const auto unquoted = [](std::string_view text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
                && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                const unsigned code = static_cast<unsigned>(std::stoul(std::string(text.substr(i + 1, 2)), nullptr, 16));
                // The character U+00XX in UTF-8, as the extension's own unquoting makes it.
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= uri_list.size()) {
        std::size_t end = uri_list.find('\n', start);
        if (end == std::string_view::npos)
            end = uri_list.size();
        std::string_view line = uri_list.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (line.front() == '#')
            continue; // a comment, RFC 2483 section 5
        const std::string scheme = lower(line.substr(0, std::min<std::size_t>(line.size(), 8)));
        if (scheme.starts_with("http://") || scheme.starts_with("https://") || scheme.starts_with("ftp://")) {
            names.emplace_back(line);
            continue;
        }
        if (!scheme.starts_with("file:")) {
            names.push_back(unquoted(line));
            continue;
        }
        std::string_view rest = line.substr(5);
        if (rest.starts_with("//")) {
            const std::size_t slash = rest.find('/', 2);
            const std::string host = lower(rest.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2));
            if (slash == std::string_view::npos || !(host.empty() || host == "localhost" || host == lower(host_name))) {
                names.emplace_back(line); // another computer's file: its name, to be refused by it
                continue;
            }
            rest = rest.substr(slash);
        }
        names.push_back(unquoted(rest));
    }
    return names;
}

FileDropSupport load_file_drop()
{
    if (!initialized())
        return {};
    // `package require` finds the extension on the interpreter's package path; a failure of any kind
    // (not there, a library that does not load, a script error inside it) only means: no drop.
    if (!try_call({ "package", "require", "tkdnd" }).ok())
        return {};
    static const bool guarded_reads = [] {
        window_system::tolerate_vanished_windows();
        return true;
    }();
    (void)guarded_reads;
    read_uri_lists_ourselves();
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

namespace {

// One registration: what the window asked for, shared by the target and its carriers.
struct DropRoute {
    Widget target;
    DroppedPath on_path;
    DropFailure on_failure;
    bool x11 = false;
    bool accepting = false; // the last position asked about was one a drop is taken at
};

// Whether `path` is `ancestor` or lies inside it.
bool inside(const std::string& path, const std::string& ancestor)
{
    return path == ancestor || path.starts_with(ancestor == "." ? "." : ancestor + ".");
}

// A modal dialog holds the input grab: the windows beneath it take no drops either, or a drop could
// start a second load while the first one waits for its password.
bool grab_allows(const Widget& target)
{
    const std::string holder = call_text({ "grab", "current" });
    return holder.empty() || inside(target.path(), holder);
}

// Whether the screen point lies on the widget's area. The extension has found the window under the
// pointer already; inside it, the area is what counts.
bool lies_on(const Widget& widget, int x, int y)
{
    if (!widget.exists() || !widget.is_viewable())
        return false;
    const int left = widget.root_x(), top = widget.root_y();
    return x >= left && y >= top && x < left + widget.width() && y < top + widget.height();
}

// Takes the data of one drop: the window's load runs once the drop conversation is over.
void take_drop(const std::shared_ptr<DropRoute>& route, std::string data)
{
    if (!route->target.exists())
        return;
    after_idle([route, data = std::move(data)] {
        util::Result<std::vector<std::string>> paths = split_drop_data(data);
        if (!paths.ok()) {
            route->on_failure(paths.message());
            return;
        }
        if (paths->empty())
            return;
        const std::string path = route->x11 ? dropped_file_name(paths->front()) : paths->front();
        // The window's own load would say only "No such file or directory", without the name that the
        // operator never typed.
        std::error_code missing;
        if (!std::filesystem::exists(util::path_from_utf8(path), missing)) {
            route->on_failure("Cannot open the dropped file " + path + ": there is no such file on this computer.");
            return;
        }
        route->on_path(path);
    }, route->target.path());
}

// The extension substitutes %D with the data as one quoted word (and %X %Y with numbers) and runs the
// bindings at global level; a binding's result is the action reported to the drag source, read here
// from a variable our commands set. Never "move": the file manager would delete the file. A carrier
// takes a drop only with the pointer on the target's area.
void bind_drop_events(const Widget& widget, const std::shared_ptr<DropRoute>& route, bool carrier)
{
    call({ "tkdnd::drop_target", "register", widget.path(), Word { FILES_TYPE } });
    std::string position = register_command(ArgsCommand([route, carrier](const std::vector<std::string>& args) {
        route->accepting = args.size() == 2 && route->target.exists() && grab_allows(route->target)
            && (!carrier || lies_on(route->target, std::atoi(args[0].c_str()), std::atoi(args[1].c_str())));
        call({ "set", "::kl::drop_action", route->accepting ? "copy" : "refuse_drop" });
    }), widget.path());
    call({ "bind", widget.path(), "<<DropPosition>>", Word(Words { position, "%X", "%Y" }).text() + "; set ::kl::drop_action" });
    std::string drop = register_command(ArgsCommand([route](const std::vector<std::string>& args) {
        const bool taken = route->accepting && grab_allows(route->target);
        route->accepting = false;
        call({ "set", "::kl::drop_action", taken ? "copy" : "refuse_drop" });
        if (taken)
            take_drop(route, args.empty() ? std::string() : args.front());
    }), widget.path());
    call({ "bind", widget.path(), "<<Drop>>", Word(Words { drop, "%D" }).text() + "; set ::kl::drop_action" });
}

// On X11 the extension hands a drop to the child of the top-level window that lies under the pointer,
// not to the widget under it: the windows a drop onto `target` actually reaches. They carry it on to
// the target when the pointer is over the target.
std::vector<Widget> carriers_of(const Widget& target)
{
    const Widget top = target.toplevel();
    std::vector<Widget> carriers;
    if (target == top) {
        for (const Widget& child : top.children())
            if (child.toplevel() == top)
                carriers.push_back(child);
        return carriers;
    }
    Widget reached = target;
    for (;;) {
        const Widget parent(call_text({ "winfo", "parent", reached.path() }));
        if (parent.empty() || parent == top)
            break;
        reached = parent;
    }
    if (!(reached == target))
        carriers.push_back(reached);
    return carriers;
}

} // namespace

bool register_file_drop(const Widget& target, const FileDropSupport& support, DroppedPath on_path, DropFailure on_failure)
{
    if (!support.available || target.empty() || !target.exists())
        return false;
    if (!drop_target_types(target).empty())
        return true;
    if (!on_failure) {
        Widget window = target;
        on_failure = [window](const std::string& message) {
            tk::dialogs().show_error(DROP_ERROR_TITLE, message, window.exists() ? window.toplevel() : Widget {});
        };
    }
    auto route = std::make_shared<DropRoute>(DropRoute { target, std::move(on_path), std::move(on_failure), is_x11() });
    try {
        bind_drop_events(target, route, false);
        if (route->x11)
            for (const Widget& carrier : carriers_of(target))
                if (drop_target_types(carrier).empty()) // a carrier serves the first target over it
                    bind_drop_events(carrier, route, true);
        return true;
    } catch (const Error&) {
        (void)try_call({ "tkdnd::drop_target", "unregister", target.path() });
        return false;
    }
}

} // namespace tk
