#pragma once
// The one line that every start appends to "Kestrolane_shortcut.log" in the temporary folder.
#include <ctime>
#include <string>

namespace kestrolane {

// "2026-12-21 11:28:46 | APP START | frozen=False | exe=/opt/kestrolane/kestrolane\r\n"
std::string startup_log_line(const std::tm& local_time, bool frozen, const std::string& executable);

// Appends the line to <temp_folder>/Kestrolane_shortcut.log. The folder is shared by every user, so
// the log is created private and is never written through a link or into someone else's file.
// Returns false when nothing was written; start-up goes on either way.
bool append_startup_log(const std::string& temp_folder, const std::string& line);

} // namespace kestrolane
