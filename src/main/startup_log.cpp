#include "main/startup_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrolane {

std::string startup_log_line(const std::tm& local_time, bool frozen, const std::string& executable)
{
    char stamp[32];
    std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local_time);
    return std::string(stamp, length) + " | APP START | frozen=" + (frozen ? "True" : "False") + " | exe=" + executable + "\r\n";
}

bool append_startup_log(const std::string& temp_folder, const std::string& line)
{
    std::string path = temp_folder + "/Kestrolane_shortcut.log";
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    bool written = ours && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written;
}

} // namespace kestrolane
