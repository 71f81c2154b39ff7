#pragma once
// The program's resource files (the window icon) and where they are found.
#include "tk/toplevel.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrolane {

// The folders a resource is looked for in, in order: the program's folder, the executable's folder
// (one folder for a compiled program, so the first match wins whatever the repetition), the current
// folder. A folder that cannot be told is left out; the current folder that cannot be read throws.
std::vector<std::filesystem::path> resource_folders();

// Where to open the resource `name` among `folders`: the first at which anything exists (a file or a
// folder), else the first folder's; `name` itself when there are no folders. An absolute `name`
// gives `name`.
std::string resource_path_in(const std::vector<std::filesystem::path>& folders, const std::string& name);

// resource_path_in over resource_folders().
std::string resource_path(const std::string& name);

// Gives one window the largest picture of the icon file at `icon_file` as its icon. False, with the
// window left as it was, when nothing is there, it is a folder, or it is no icon we can read.
bool apply_icon_file(const tk::Toplevel& window, const std::string& icon_file);

// Gives one window the application icon, "logo.ico" found by resource_path; does nothing when the
// icon is missing or unusable, and never fails.
void apply_app_icon(const tk::Toplevel& window);

} // namespace kestrolane
