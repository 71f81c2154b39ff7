#pragma once
// A Windows program receives one command line, not an argument vector; it splits the line itself,
// nearly always by the C runtime's rules (CommandLineToArgvW). These functions build a line that
// those rules split back into exactly the arguments given, whatever they hold; and a PowerShell
// literal for text that goes into a PowerShell command.
#include <string>
#include <string_view>
#include <vector>

namespace platform::win {

// One argument as it goes into a command line: as it is when it needs no quotes (and `always` is
// false), else between double quotes, with its quotes and the backslashes before them escaped.
std::string quote_argument(std::string_view argument, bool always = false);

// The arguments quoted and joined by spaces. The program's name (argv[0]) is split by other
// rules, with no escapes at all: it is quoted only when it holds a space or a tab.
std::string command_line(const std::vector<std::string>& argv);

// `text` as a PowerShell string literal: between single quotes, each quote doubled, the typographic
// single quotes (which PowerShell counts as quotes too) included. Nothing in it is expanded.
std::string powershell_literal(std::string_view text);

} // namespace platform::win
