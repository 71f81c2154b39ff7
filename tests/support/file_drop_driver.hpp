#pragma once
// Dropping files onto the program's windows in tests, through the drag-and-drop extension's own X11
// drop handling: its handlers for the XDND enter, position and drop messages are run as its C part
// runs them when those messages arrive, and the data a file manager serves (a text/uri-list) goes
// through the extension's own reading of it. Only carrying the bytes over the screen's drop
// selection is left out (see xdnd_source.hpp for a drop that does that too).
#include "tk/widget.hpp"

#include <string>
#include <vector>

namespace testing_support {

// A file:// URI for a path, every byte outside the unreserved set escaped as %XX (as file managers do).
std::string file_uri(const std::string& path);

// Drops `paths` with the pointer over the middle of `target`; the extension is told the widget under
// the pointer as its X11 part names it. Returns the action the
// window answered ("copy"), or "refuse_drop" when it takes no files there. The window's handler runs
// at the next idle moment.
std::string drop_files(const tk::Widget& target, const std::vector<std::string>& paths);
// The same with the pointer at the screen point (x, y) over `window`'s top-level window.
std::string drop_files_at(const tk::Widget& window, int x, int y, const std::vector<std::string>& paths);
// The same with the URI list as the source serves it.
std::string drop_uri_list(const tk::Widget& target, const std::string& uri_list);
// The same, but the extension hands `data` itself to the window as the drop's data (drop data no file
// manager sends, such as a malformed list).
std::string drop_raw_data(const tk::Widget& target, const std::string& data);

} // namespace testing_support
