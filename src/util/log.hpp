#pragma once
// One line on standard error for a failure that ends an action without a message box (an error the
// callback barrier caught, a card strip left out of a preview): the program keeps no log of its own,
// and without this such an action would end without a trace.
#include <string_view>

namespace util {

// Writes "kestrolane: <text>" and a line break as one write, so lines from threads do not interleave.
// Never fails and never throws; nothing else is written to standard error or standard output.
void log_line(std::string_view text) noexcept;

} // namespace util
