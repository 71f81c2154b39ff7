/*
 * Finds a user's folders from the environment first, and the program's own path from /proc. The
 * application-data and cache lookups fall back on the home lookup, so its failure becomes theirs,
 * while the temporary folder always has an answer. Nothing here checks that a folder exists.
 */
#include "platform/folders.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

const char* non_empty_env(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

} // namespace

util::Result<std::string> home_folder()
{
    if (const char* home = non_empty_env("HOME"))
        return std::string(home);
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // A user without an entry gives 0 with a null result, so both are tested. The entry's strings
    // lie in the buffer and are copied out before it goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return std::string(found->pw_dir);
    return util::Result<std::string>::failure("Cannot find the home folder of this user.");
}

util::Result<std::string> appdata_folder()
{
    if (const char* appdata = non_empty_env("APPDATA"))
        return std::string(appdata);
    return home_folder();
}

util::Result<std::string> cache_folder()
{
    // A relative path is not a valid cache folder: it would depend on where we were started.
    if (const char* cache = non_empty_env("XDG_CACHE_HOME"); cache && cache[0] == '/')
        return std::string(cache);
    auto home = home_folder();
    if (!home)
        return home.error();
    return *home + "/.cache";
}

std::string temp_folder()
{
    if (const char* tmpdir = non_empty_env("TMPDIR"))
        return tmpdir;
    return "/tmp";
}

util::Result<std::string> executable_path()
{
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return util::Result<std::string>::failure(std::string("Cannot find the executable: ") + std::strerror(errno));
        // readlink cuts a long path without an error and adds no terminator. A full buffer may
        // therefore hold a cut path: 4096 bytes returned means another try with 8192.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace platform
