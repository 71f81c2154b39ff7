#pragma once
// Starting a program without a shell: the program is found by full path, its arguments go in one
// command line built by the quoting rules, it shows no console window and inherits no handles.
#include "util/result.hpp"

#include <string>

namespace platform::win {

// The full path of a program named without a folder: looked for in the system folder, then in the
// absolute folders of PATH, with ".exe" added to a name without an extension. The current folder
// is never searched, so a file dropped beside a document cannot stand in for a system program.
// A name with a folder is taken as it is.
util::Result<std::wstring> find_program(const std::string& name);

enum class Wait { No, ForExit };

// Starts `program` with `command_line` (its first word the program's name, as the program expects),
// CREATE_NO_WINDOW, in a process group of its own. With Wait::ForExit returns when it has ended,
// its exit status unread; otherwise at once, keeping no handle to it.
util::Status start_process(const std::wstring& program, const std::string& command_line, Wait wait);

} // namespace platform::win
