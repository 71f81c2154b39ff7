#pragma once
// The system's own words for a Win32 error code, as the program puts them in its messages.
#include "util/result.hpp"

#include <string>

namespace platform::win {

// The message text of `error` (GetLastError's code), without the trailing full stop and line
// break, e.g. "The system cannot find the file specified".
std::string system_words(unsigned long error);

// "<what>: <system words>", with the code kept for callers that tell errors apart.
util::Error system_error(std::string what, unsigned long error);

} // namespace platform::win
