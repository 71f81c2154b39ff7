#pragma once
// What differs between the window systems Tk runs on, built from x11/ or win/ as CMake chooses; the
// rest of the layer asks no question about which one it is. (resolve_family, declared in
// interpreter.hpp, is defined there too: the fonts the windows name are installed on Windows only.)
#include "util/result.hpp"

namespace tk::window_system {

// Whether Tk can be started at all, with the reason in the operator's words when it cannot.
util::Status reachable();

// While a file is dragged over the program, the drop extension reads properties of other programs'
// windows; one that closes meanwhile must only mean that it is gone, never end the process.
void tolerate_vanished_windows();

} // namespace tk::window_system
