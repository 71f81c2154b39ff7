#pragma once
// The program's resource files (the window icon) and where they are found.
#include "tk/toplevel.hpp"

#include <string>

namespace kestrolane {

// Where to open a resource: the first of (the program's folder, the executable's folder, the current
// folder) at which anything exists, else the first candidate.
std::string resource_path(const std::string& name);

// Gives one window the application icon; does nothing when the icon is missing or unusable.
// The icon is "logo.ico"; X11 shows the PNG drawn from it that lies beside it.
void apply_app_icon(const tk::Toplevel& window);

} // namespace kestrolane
