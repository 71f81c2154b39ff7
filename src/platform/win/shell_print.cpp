// The Windows side of the shell actions: a printer's own preferences dialog, and a file printed
// on the default printer by the application the shell has registered for it.
#include "platform/shell.hpp"
#include "platform/win/command_line.hpp"
#include "platform/win/process.hpp"
#include "platform/win/shell_execute.hpp"
#include "platform/win/unicode.hpp"

namespace platform {

util::Status open_printer_preferences(std::string_view printer_name)
{
    if (printer_name.empty())
        return util::Status::failure("No printer is named.");
    auto program = win::find_program("rundll32");
    if (!program)
        return program.error();
    // The printer's own preferences dialog, in a process of its own that we neither wait for nor
    // keep. The name is always quoted, and a quote or backslash in it is escaped so that it stays
    // one argument: it cannot add options of its own.
    return win::start_process(*program, "rundll32 printui.dll,PrintUIEntry /e /n " + win::quote_argument(printer_name, true),
        win::Wait::No);
}

util::Result<int> shell_print_file(const std::string& path)
{
    // The shell knows no queue ids; the job is the application's once the shell has handed it on.
    constexpr int NO_JOB_ID = 0;
    if (win::shell_execute_available()) {
        if (util::Status handed = win::shell_execute(L"print", win::wide_path(path)); !handed)
            return handed.error();
        return NO_JOB_ID;
    }
    // Only a system without the shell's hand-over gets here. The path is a literal of PowerShell's
    // own, so none of its characters is read as code.
    auto program = win::find_program("powershell");
    if (!program)
        return program.error();
    std::string command = "Start-Process -FilePath " + win::powershell_literal(path) + " -Verb Print";
    if (util::Status ran = win::start_process(*program, win::command_line({ "powershell", "-Command", command }), win::Wait::ForExit);
        !ran)
        return ran.error();
    return NO_JOB_ID;
}

} // namespace platform
