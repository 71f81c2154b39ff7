/*
 * Keeps print files within reach of the current user alone, from creation to erasure.
 * private_temp_folder settles and verifies one folder; create_private_file and list_private_files
 * take that path as given, while shred_file makes its own checks on the file it opens. Failures
 * travel through errno, which errno_error turns into a result value, so the failing call has to be
 * the last one to set it.
 */
#include "platform/private_temp.hpp"
#include "platform/folders.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int MAX_NAME_ATTEMPTS = 1000;
constexpr const char* PRIVATE_FOLDER_NAME = "kestrolane";
constexpr std::size_t SHRED_CHUNK = 1 << 20;

// The default argument is evaluated at each call, so it picks up errno as the failed call left it;
// a caller with work to do in between saves the code and passes it.
util::Error errno_error(std::string what, int error = errno)
{
    return util::Error { std::move(what) + ": " + std::strerror(error), error, util::ErrorDomain::System };
}

// Splits a path into its folder and its last component.
std::pair<std::string, std::string> split_path(const std::string& path)
{
    // "/tmp/a.pdf" gives "/tmp" and "a.pdf", "/a.pdf" gives "/", and a bare "a.pdf" gives ".", so
    // the folder part can be opened as it is.
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return { ".", path };
    return { slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1) };
}

// Creates `path` and its missing parents, each new one readable by us only (the cache folder's
// own mode when it is first made).
util::Status make_folders(const std::string& path)
{
    // Searching from 1 skips the root slash: "/home/u/.cache" is made as "/home", "/home/u", then
    // the whole path, where `end` is npos and the loop returns.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        std::string part = path.substr(0, end);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno_error("Cannot create the folder " + part);
        if (end == std::string::npos)
            return {};
    }
}

// Overwrites from offset 0 without moving the descriptor's position: 2.5 MiB goes out as 1, 1 and
// 0.5 MiB. A short write advances by what was written, and the next round sends the rest. On
// false, errno still holds the reason.
bool write_zeros(int fd, off_t length)
{
    static const std::array<char, SHRED_CHUNK> zeros {};
    off_t offset = 0;
    while (offset < length) {
        auto chunk = static_cast<std::size_t>(std::min<off_t>(length - offset, static_cast<off_t>(zeros.size())));
        ssize_t written = pwrite(fd, zeros.data(), chunk, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        offset += written;
    }
    return true;
}

} // namespace

util::Result<std::string> private_temp_folder()
{
    // Both places belong to this user alone, so no other account can take our name first (as it
    // could in the shared temporary folder) and stop us printing.
    std::string folder;
    // An unset, empty or relative value falls through to the cache folder. An absolute one is
    // taken as final: if that folder does not exist, the mkdir below fails and the cache folder is
    // not tried.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        folder = std::string(runtime) + "/" + PRIVATE_FOLDER_NAME;
    } else {
        auto cache = cache_folder();
        if (!cache)
            return util::Result<std::string>::failure("Cannot find a private folder for print files: " + cache.message());
        if (util::Status made = make_folders(*cache); !made)
            return made.error();
        folder = *cache + "/" + PRIVATE_FOLDER_NAME;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno_error("Cannot create the private temporary folder " + folder);

    // Whether we made it or found it, check what is there now through a descriptor that cannot
    // have followed a symlink, so the check and the repair apply to the same object.
    UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // With O_NOFOLLOW and O_DIRECTORY together a symlink may be reported by either code; a
        // plain file gives ENOTDIR.
        if (errno == ELOOP || errno == ENOTDIR)
            return util::Result<std::string>::failure("The private temporary folder " + folder + " is not a real folder.");
        return errno_error("Cannot open the private temporary folder " + folder);
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        return errno_error("Cannot examine the private temporary folder " + folder);
    if (info.st_uid != geteuid())
        return util::Result<std::string>::failure("The private temporary folder " + folder + " belongs to another user.");
    // The mask takes in the setuid, setgid and sticky bits, so 02700 is reset just as 0755 is. The
    // owner check comes first, so only our own folder is changed.
    if ((info.st_mode & 07777) != 0700 && fchmod(fd.get(), 0700) != 0)
        return errno_error("Cannot make the private temporary folder " + folder + " private");
    return folder;
}

util::Result<PrivateFile> create_private_file(const std::string& folder, std::string_view prefix, std::string_view suffix,
    std::time_t now)
{
    std::string stem = std::string(prefix) + std::to_string(static_cast<long long>(now));
    // Only a taken name leads to another attempt, up to "_999"; O_EXCL makes the test and the
    // creation one step, so two processes in the same second cannot get the same file.
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        std::string name = attempt == 0 ? stem : stem + "_" + std::to_string(attempt);
        std::string path = folder + "/" + name + std::string(suffix);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return PrivateFile { std::move(path), UniqueFd(fd) };
        if (errno != EEXIST)
            return errno_error("Cannot create " + path);
    }
    return util::Result<PrivateFile>::failure("Cannot create a print file in " + folder + ": every name is taken.");
}

util::Result<std::vector<std::string>> list_private_files(const std::string& folder, std::string_view prefix,
    std::string_view suffix)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return errno_error("Cannot list " + folder);
    std::vector<std::string> paths;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call, and saved before closedir can change it.
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.starts_with(prefix) && name.ends_with(suffix))
            paths.push_back(folder + "/" + std::string(name));
        errno = 0;
    }
    int error = errno;
    closedir(dir);
    if (error != 0)
        return errno_error("Cannot list " + folder, error);
    return paths;
}

util::Status shred_file(const std::string& path)
{
    auto [folder, name] = split_path(path);
    // Holding the folder open ties the open, the second look and the deletion to one folder, even
    // if its path is renamed meanwhile.
    UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return errno == ENOENT ? util::Status() : util::Status(errno_error("Cannot open " + folder));

    // O_NONBLOCK: a FIFO planted under the name must not hang us; it is refused below anyway.
    UniqueFd fd(openat(dir.get(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT)
            return {};
        if (errno == ELOOP)
            return util::Status::failure(path + " is a symbolic link; it is not shredded.");
        return errno_error("Cannot open " + path);
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        return errno_error("Cannot examine " + path);
    if (!S_ISREG(info.st_mode))
        return util::Status::failure(path + " is not a regular file; it is not shredded.");
    if (info.st_uid != geteuid())
        return util::Status::failure(path + " belongs to another user; it is not shredded.");

    if (!write_zeros(fd.get(), info.st_size))
        return errno_error("Cannot overwrite " + path);
    // The zeros must reach the disk before the name goes: the system need not write out cached
    // data of a deleted file.
    if (fsync(fd.get()) != 0)
        return errno_error("Cannot flush " + path);

    // Delete the name only if it still names the file we overwrote.
    struct stat now {};
    if (fstatat(dir.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? util::Status() : util::Status(errno_error("Cannot examine " + path));
    // Inode numbers are unique only within one file system, hence both fields. `fd` is still open,
    // so the inode cannot have been freed and given to a new file.
    if (now.st_dev != info.st_dev || now.st_ino != info.st_ino)
        return util::Status::failure(path + " was replaced while it was shredded; the new file is left alone.");
    if (unlinkat(dir.get(), name.c_str(), 0) != 0)
        return errno_error("Cannot delete " + path);
    return {};
}

} // namespace platform
