#pragma once
// The print queues of this computer and this user's default among them.
#include "util/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Setting this environment variable to anything but "" or "0" makes printer_support() false,
// so that the path without printer support can be exercised on a machine that has one.
inline constexpr const char* NO_PRINTER_SUPPORT_ENV = "KESTROLANE_NO_PRINTER_SUPPORT";

// Whether printing through print jobs is possible: the print server answers (and the switch above
// is not set). Each call asks anew; callers that decide once keep the answer.
bool printer_support();

// Names of the local print queues, in the print system's order. Queues shared from other
// computers and printers merely discovered on the network are left out, as are saved instances
// (on Windows: the printers installed here, not connections to other computers' printers).
util::Result<std::vector<std::string>> list_printers();

// This user's default printer (the user's own choice, else the server's); nullopt when there is none.
util::Result<std::optional<std::string>> default_printer();

// Makes `name` this user's default printer (kept in ~/.cups/lpoptions, or the user's own Windows
// default; other users and the server's own default are untouched). An unknown name is refused
// and changes nothing.
util::Status set_default_printer(std::string_view name);

// This user's own choice of default printer, the one that overrides the server's default: nullopt
// when the user has made none. A choice equal to the server's default reads as none, since both
// send jobs to the same queue.
util::Result<std::optional<std::string>> user_default_printer();

// Puts back what user_default_printer() read: a name becomes this user's default again; nullopt
// removes the user's own choice, so that the server's default (or none at all) applies again.
util::Status restore_user_default_printer(const std::optional<std::string>& choice);

} // namespace platform
