#include "platform/spawn.hpp"
#include "platform/win/command_line.hpp"
#include "platform/win/process.hpp"

namespace platform {

util::Status spawn_detached(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        return util::Status::failure("No program to start.");
    auto program = win::find_program(argv[0]);
    if (!program)
        return program.error();
    // Windows keeps no zombie: closing our handles is all the reaping there is.
    return win::start_process(*program, win::command_line(argv), win::Wait::No);
}

} // namespace platform
