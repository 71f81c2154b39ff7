// Files on POSIX: the system calls under files_core.cpp, and the reads and appends that are
// system calls through and through.
#include "platform/files.hpp"
#include "platform/files_system.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string system_words(int error) { return std::strerror(error); }

// Makes the rename durable: the folder's entry is on the disk, not only the file's bytes.
void sync_folder(const std::string& target)
{
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        (void)::fsync(fd.get());
}

} // namespace

namespace detail {

const char* const PATH_SEPARATORS = "/";

std::string shown_path(const std::string& path) { return path; }

void close_descriptor(int fd) { ::close(fd); }

long long read_some(int fd, std::uint8_t* buffer, std::size_t size, std::string& reason)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            reason = system_words(errno);
            return -1;
        }
    }
}

long long write_some(int fd, const std::uint8_t* bytes, std::size_t size, std::string& reason)
{
    for (;;) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written >= 0)
            return written;
        if (errno != EINTR) {
            reason = system_words(errno);
            return -1;
        }
    }
}

std::FILE* stream_over(int fd) { return ::fdopen(fd, "rb"); }

SaveTarget look_at_target(const std::string& target)
{
    // stat() neither opens nor blocks.
    SaveTarget found;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0) {
        if (errno != ENOENT) {
            found.kind = SaveTarget::Kind::Unknown;
            found.reason = system_words(errno);
        }
        return found;
    }
    if (S_ISDIR(existing.st_mode)) {
        found.kind = SaveTarget::Kind::Folder;
        return found;
    }
    if (!S_ISREG(existing.st_mode)) {
        found.kind = SaveTarget::Kind::NotRegular;
        return found;
    }
    found.kind = SaveTarget::Kind::Regular;
    found.read_only = (existing.st_mode & 0222) == 0;
    const mode_t mode = existing.st_mode & 0777;
    const gid_t group = existing.st_gid;
    found.pass_on = [mode, group](const UniqueFd& fd) -> util::Status {
        // The saved file keeps who may read it. The group only where we may give it (the owner
        // would be a privilege); set-id bits are never carried over to a file we wrote.
        if (group != ::getegid())
            (void)::fchown(fd.get(), static_cast<uid_t>(-1), group);
        if (::fchmod(fd.get(), mode) != 0)
            return util::Status::failure(system_words(errno));
        return {};
    };
    return found;
}

NewFile create_afresh(const std::string& path, NewFileMode mode, bool)
{
    // A replaced file's mode is given to the new one once it is made (SaveTarget::pass_on).
    NewFile made;
    made.fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode == NewFileMode::Private ? 0600 : 0666));
    if (!made.fd) {
        made.name_taken = errno == EEXIST;
        made.reason = system_words(errno);
    }
    return made;
}

util::Status remove_file(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return util::Status::failure(system_words(errno));
    return {};
}

util::Status flush_and_close(UniqueFd& fd, const std::string&)
{
    if (::fsync(fd.get()) != 0)
        return util::Status::failure(system_words(errno));
    if (::close(fd.release()) != 0)
        return util::Status::failure(system_words(errno));
    return {};
}

Placement put_in_place(const std::string& temporary, const std::string& target, ReadOnlyTarget read_only)
{
    // The operator may have marked the file read-only while we wrote; renaming would ignore that.
    struct stat now {};
    if (read_only == ReadOnlyTarget::Refuse && ::stat(target.c_str(), &now) == 0 && S_ISREG(now.st_mode) && (now.st_mode & 0222) == 0)
        return { Placement::Result::ReadOnly, {} };
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return { Placement::Result::Failed, system_words(errno) };
    sync_folder(target);
    return {};
}

} // namespace detail

ReadableFile open_for_reading(const std::string& path)
{
    const auto fail = detail::refused;
    // O_NONBLOCK: a named pipe opens at once instead of waiting for a writer, and is refused below.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        int error = errno;
        return fail(error == ENOENT ? ReadFault::Missing : ReadFault::Other, system_words(error));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fail(ReadFault::Other, system_words(errno));
    if (S_ISDIR(info.st_mode))
        return fail(ReadFault::Folder, system_words(EISDIR));
    if (!S_ISREG(info.st_mode))
        return fail(ReadFault::NotRegular, "it is not a regular file");
    // A regular file never blocks, but the flag would stay on a stream made from the descriptor.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(ReadFault::Other, system_words(errno));
    ReadableFile file;
    file.fd = std::move(fd);
    file.size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

util::Status append_to_own_file(const std::string& path, std::string_view text)
{
    using detail::cannot;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600));
    if (!fd)
        return cannot("append to", path, system_words(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return cannot("append to", path, system_words(errno));
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return cannot("append to", path, "it is not a regular file of ours");
    ssize_t written = ::write(fd.get(), text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size()))
        return cannot("append to", path, written < 0 ? system_words(errno) : "the line was cut short");
    return {};
}

} // namespace platform
