#pragma once
// The system's own words for a Win32 error code, as the program puts them in its messages.
#include "util/result.hpp"

#include <string>

namespace platform::win {

// The message text of `error` (GetLastError's code), without the trailing full stop and line
// break, e.g. "The system cannot find the file specified". Some texts name what failed with an
// insert ("%1 is not a valid Win32 application"): it is filled with `subject` (a path, a program)
// or, when there is none, with "it".
std::string system_words(unsigned long error, const std::string& subject = {});

// "<what>: <system words>", with the code kept for callers that tell errors apart.
util::Error system_error(std::string what, unsigned long error, const std::string& subject = {});

} // namespace platform::win
