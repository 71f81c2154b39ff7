#include "platform/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int MAX_TEMPORARY_NAME_ATTEMPTS = 16;
constexpr std::size_t READ_CHUNK = 64 * 1024;

std::string system_words(int error) { return std::strerror(error); }

// "Cannot <verb> <path>: <reason>."
util::Error cannot(const std::string& verb, const std::string& path, const std::string& reason)
{
    return util::Error { "Cannot " + verb + " " + path + ": " + reason + "." };
}

// The folder part of a path, "" for a bare name, with its trailing slash.
std::pair<std::string, std::string> split_path(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return { std::string(), path };
    return { path.substr(0, slash + 1), path.substr(slash + 1) };
}

// Makes the rename durable: the folder's entry is on the disk, not only the file's bytes.
void sync_folder(const std::string& folder)
{
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        (void)::fsync(fd.get());
}

} // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        reset();
        m_fd = other.release();
    }
    return *this;
}

int UniqueFd::release()
{
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

ReadableFile open_for_reading(const std::string& path)
{
    ReadableFile file;
    auto fail = [&](ReadFault fault, std::string reason) {
        file.fd.reset();
        file.fault = fault;
        file.reason = std::move(reason);
        return std::move(file);
    };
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
    file.fd = std::move(fd);
    file.size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

util::Result<std::vector<std::uint8_t>> read_all(const ReadableFile& file, std::size_t limit)
{
    using Bytes = util::Result<std::vector<std::uint8_t>>;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, limit)));
    std::uint8_t buffer[READ_CHUNK];
    for (;;) {
        ssize_t got = ::read(file.fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Bytes::failure(system_words(errno));
        }
        if (got == 0)
            return bytes;
        if (bytes.size() + static_cast<std::size_t>(got) > limit)
            return Bytes::failure("the file is larger than " + std::to_string(limit) + " bytes");
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

std::FILE* into_stream(UniqueFd fd)
{
    std::FILE* stream = ::fdopen(fd.get(), "rb");
    if (stream) {
        fd.release();
        return stream;
    }
    int error = errno;
    fd.reset();
    errno = error; // the caller reports why
    return nullptr;
}

util::Status write_all(const UniqueFd& fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return util::Status::failure(system_words(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

util::Status write_all(const UniqueFd& fd, std::string_view text)
{
    return write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

util::Result<ReplacingFile> ReplacingFile::create(const std::string& target, const ReplaceOptions& options)
{
    using Created = util::Result<ReplacingFile>;
    auto [folder, name] = split_path(target);
    if (name.empty())
        return Created::failure("No file name given.");

    // What is there now decides the new file's permissions; stat() neither opens nor blocks, so a
    // named pipe or a device is refused here, before anything is written.
    struct stat existing {};
    bool replaces = false;
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return cannot("save over", target, "it is a folder");
        if (!S_ISREG(existing.st_mode))
            return cannot("save over", target, "it is not a regular file");
        if (options.read_only == ReadOnlyTarget::Refuse && (existing.st_mode & 0222) == 0)
            return cannot("save over", target, "the file is read-only");
        replaces = true;
    } else if (errno != ENOENT) {
        return cannot("save", target, system_words(errno));
    }

    const mode_t creation_mode = options.new_file_mode == NewFileMode::Private ? 0600 : 0666;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    std::string temporary;
    UniqueFd fd;
    if (!options.temporary_path.empty()) {
        temporary = options.temporary_path;
        // A leftover of ours is removed rather than reused, so the new file is made afresh and
        // never through a link someone left in its place.
        if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
            return cannot("remove", temporary, system_words(errno));
        fd = UniqueFd(::open(temporary.c_str(), flags, creation_mode));
        if (!fd)
            return cannot("create", temporary, system_words(errno));
    } else {
        std::random_device random;
        for (int attempt = 0; attempt < MAX_TEMPORARY_NAME_ATTEMPTS && !fd; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            temporary = folder + "." + name + "." + suffix + ".part";
            fd = UniqueFd(::open(temporary.c_str(), flags, creation_mode));
            if (!fd && errno != EEXIST)
                return cannot("create a file beside", target, system_words(errno));
        }
        if (!fd)
            return cannot("create a file beside", target, "no free temporary name");
    }

    if (replaces) {
        // The saved file keeps who may read it. The group only where we may give it (the owner
        // would be a privilege); set-id bits are never carried over to a file we wrote.
        if (existing.st_gid != ::getegid())
            (void)::fchown(fd.get(), static_cast<uid_t>(-1), existing.st_gid);
        if (::fchmod(fd.get(), existing.st_mode & 0777) != 0) {
            int error = errno;
            ::unlink(temporary.c_str());
            return cannot("keep the permissions of", target, system_words(error));
        }
    }
    return ReplacingFile(target, std::move(temporary), std::move(fd), options.read_only);
}

ReplacingFile::ReplacingFile(std::string target, std::string temporary, UniqueFd fd, ReadOnlyTarget read_only)
    : m_target(std::move(target))
    , m_temporary(std::move(temporary))
    , m_fd(std::move(fd))
    , m_read_only(read_only)
{
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_temporary(std::move(other.m_temporary))
    , m_fd(std::move(other.m_fd))
    , m_read_only(other.m_read_only)
{
    other.m_temporary.clear();
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard()
{
    m_fd.reset();
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

util::Status ReplacingFile::write(std::span<const std::uint8_t> bytes)
{
    if (!m_fd)
        return util::Status::failure("Cannot write " + m_target + ": the save has ended.");
    util::Status written = write_all(m_fd, bytes);
    if (!written) {
        std::string reason = written.message();
        discard();
        return cannot("write", m_target, reason);
    }
    return {};
}

util::Status ReplacingFile::write(std::string_view text)
{
    return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

util::Status ReplacingFile::commit()
{
    if (!m_fd)
        return util::Status::failure("Cannot write " + m_target + ": the save has ended.");
    auto fail = [this](const std::string& verb, int error) {
        discard();
        return util::Status(cannot(verb, m_target, system_words(error)));
    };
    if (::fsync(m_fd.get()) != 0)
        return fail("write", errno);
    if (::close(m_fd.release()) != 0)
        return fail("write", errno);
    // The operator may have marked the file read-only while we wrote; renaming would ignore that.
    struct stat now {};
    if (m_read_only == ReadOnlyTarget::Refuse && ::stat(m_target.c_str(), &now) == 0 && S_ISREG(now.st_mode)
        && (now.st_mode & 0222) == 0) {
        discard();
        return cannot("save over", m_target, "the file is read-only");
    }
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return fail("save", errno);
    m_temporary.clear();
    sync_folder(split_path(m_target).first);
    return {};
}

util::Status replace_file(const std::string& target, std::span<const std::uint8_t> bytes, const ReplaceOptions& options)
{
    auto file = ReplacingFile::create(target, options);
    if (!file)
        return file.error();
    if (util::Status written = file->write(bytes); !written)
        return written;
    return file->commit();
}

util::Status append_to_own_file(const std::string& path, std::string_view text)
{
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
