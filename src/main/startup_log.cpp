#include "main/startup_log.hpp"

#include "platform/files.hpp"

namespace kestrolane {

std::string startup_log_line(const std::tm& local_time, bool frozen, const std::string& executable)
{
    char stamp[32];
    std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local_time);
    return std::string(stamp, length) + " | APP START | frozen=" + (frozen ? "True" : "False") + " | exe=" + executable + "\r\n";
}

bool append_startup_log(const std::string& temp_folder, const std::string& line)
{
    // The shared temporary folder: a link, a pipe or another account's file at the name is left alone.
    return platform::append_to_own_file(temp_folder + "/Kestrolane_shortcut.log", line).ok();
}

} // namespace kestrolane
