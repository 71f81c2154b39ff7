#pragma once
// What a desktop shell does for the program: open a web address, show a printer's settings,
// print a file on the default printer.
#include "util/result.hpp"

#include <string>
#include <string_view>

namespace platform {

// Opens an http:// or https:// address in the user's default browser and returns
// without waiting. Any other address is refused.
util::Status open_url(std::string_view url);

// The print server's web page of one queue, e.g. "http://localhost:631/printers/Office%20Laser"
// (CUPS only: the Windows spooler serves no such page).
std::string printer_web_page(std::string_view printer_name);

// Shows the settings of the named printer: the print server's page for that queue in the browser;
// on Windows the printer's own preferences dialog, in a process of its own that is not waited for.
util::Status open_printer_preferences(std::string_view printer_name);

// Prints a file (PDF, image, text: the print system recognises it) on this user's default printer,
// the job named after the file; returns the job id (0 on Windows, where the shell hands the file to
// the application registered for it and no id comes back). The job is queued, not waited for.
util::Result<int> shell_print_file(const std::string& path);

} // namespace platform
