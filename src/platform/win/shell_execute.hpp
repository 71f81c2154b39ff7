#pragma once
// The Windows shell's hand-over of a file or an address to the application registered for it,
// with a verb ("open", "print").
#include "util/result.hpp"

#include <string>

namespace platform::win {

// Whether this system has the shell's hand-over at all (a server without a desktop may not).
bool shell_execute_available();

// Asks the shell to apply `verb` to `target` and returns once the shell has handed it on, without
// waiting for the application; the shell's refusal (no application registered) is an error.
util::Status shell_execute(const wchar_t* verb, const std::wstring& target);

} // namespace platform::win
