#pragma once
// Starting helper programs: always an argument vector, never a shell command line.
#include "util/result.hpp"

#include <string>
#include <vector>

namespace platform {

// Starts argv[0] (looked up in PATH) with the arguments as given, in a session of its own, with
// stdin, stdout and stderr on /dev/null, and returns without waiting. The child is reaped by a
// detached thread, so it never lingers as a zombie. On Windows the arguments become one command
// line quoted so that the program splits it back into them, the program is looked up in the
// system folder and then PATH (never the current folder), and no console window shows.
util::Status spawn_detached(const std::vector<std::string>& argv);

} // namespace platform
