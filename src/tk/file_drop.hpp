#pragma once
// Files dropped onto a window from the file manager, through the toolkit's optional drag-and-drop
// extension (tkdnd). A tool loads the extension once, when its module loads, keeps the answer, and
// works the same without it; its windows register a widget with one line and never see Tcl:
//
//     // once per module, at its first use:
//     static const tk::FileDropSupport DND = tk::load_file_drop();
//     // in the window's build step; `this` outlives nothing, the registration dies with the widget:
//     tk::register_file_drop(m_canvas, DND, [this](const std::string& path) { load_file(path); });
//
// The callback receives the first dropped path, exactly as an open dialog would have answered it, and
// runs when the drop is over (so the file manager is not kept waiting while a document renders or a
// message box is open). Further paths are ignored; a drop without a path does nothing; drop data that
// is no well-formed list, and a dropped name with nothing at it on this computer, go to the error
// callback, by default the error box "Drop Error" with the reason (naming the file) over the target's
// window. A file manager's list is read as RFC 2483 has it (see uri_list_names). Registering a widget that is already registered changes nothing.
// While a modal dialog elsewhere holds the input grab the target refuses drops, as it takes no clicks.
//
// On X11 the extension hands a drop not to the widget under the pointer but to the child of the
// top-level window that holds it. So the target's ancestor among those children (for a top-level
// target: each of its children as they are when it registers) is registered too and passes on only
// drops made with the pointer over the target. Such a carrier serves the first target registered
// below it; register one target per top-level child.
#include "tk/widget.hpp"
#include "util/result.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

// What loading the extension gave.
struct FileDropSupport {
    bool available = false;
    std::string files_type; // the extension's type for lists of files ("DND_Files"); empty when absent
};

// Loads the extension into the interpreter. Any failure, of whatever kind (not installed, a broken
// install, no window system, an empty package path), gives {false, ""} and reports nothing.
FileDropSupport load_file_drop();

using DroppedPath = std::function<void(const std::string& path)>;
using DropFailure = std::function<void(const std::string& message)>;

// Makes `target` a drop target for file lists and binds its drop event (see above). Returns false, and
// reports nothing, when `support` is not available or the extension refuses the widget: the widget
// then takes no drops and the window works as before.
bool register_file_drop(const Widget& target, const FileDropSupport& support, DroppedPath on_path,
    DropFailure on_failure = {});

// The types the extension accepts on `target` (empty when it accepts none), as the extension itself
// keeps them: what a drop source is matched against.
std::vector<std::string> drop_target_types(const Widget& target);

// Splits the extension's drop data into paths by the Tcl list rules: white space between words, a
// word in braces or double quotes taken whole without them, backslash escapes. Nothing is evaluated.
// Fails, with a message for the operator, on text that is no well-formed list and on a word holding a
// NUL character (which no file name can hold). Pure: no interpreter, no window system needed.
util::Result<std::vector<std::string>> split_drop_data(std::string_view data);

// The names a text/uri-list (RFC 2483) holds, as the extension hands dropped names on: one URI a line
// (CRLF or LF), lines that begin with "#" and empty lines skipped, each %XX escape turned into the
// character U+00XX (dropped_file_name below makes bytes of them). A file URI names a path here when
// its host is empty, "localhost" or `host_name` (this machine's own, in any letter case): "file:///a",
// "file://localhost/a" and "file:/a" all give "/a". A file URI of another host, and any other URI, is
// kept as it came, so that opening it fails with its name.
std::vector<std::string> uri_list_names(std::string_view uri_list, std::string_view host_name);

// The file name a path from the X11 drop protocol stands for. The extension undoes the URI's %XX
// escapes one character per byte, so a name in UTF-8 ("आधार.pdf") or in no encoding at all arrives
// as a string of characters U+0000..U+00FF, one per byte of the name; this turns them back into those
// bytes. A path holding a character above U+00FF came unescaped from a lax source and is already
// text: it is returned unchanged.
std::string dropped_file_name(std::string_view path);

} // namespace tk
