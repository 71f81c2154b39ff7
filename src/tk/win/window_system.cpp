#include "tk/window_system.hpp"

#include "tk/interpreter.hpp"

namespace tk {
namespace window_system {

// Tk draws on the desktop it was started on: there is no display to name.
util::Status reachable() { return {}; }

// Labels draw their pictographs from the colour font themselves (label_image).
void prepare_fonts() { }

// On Windows the extension takes drops through OLE and reads no other window's properties.
void tolerate_vanished_windows() { }

// The system's dialog ignores letter case itself.
std::string dialog_pattern(std::string_view pattern) { return std::string(pattern); }

// Windows applies a cursor at once; nothing waits in a buffer.
void flush_requests() { }

} // namespace window_system

// The families the windows name are Windows' own.
std::string resolve_family(std::string_view family) { return std::string(family); }

} // namespace tk
