// The part of files.hpp that is the same on every system, over the primitives of files_system.hpp.
#include "platform/files.hpp"
#include "platform/files_system.hpp"

#include <algorithm>
#include <cerrno>
#include <random>

namespace platform {

namespace {

// Only a name that is already taken uses up another attempt; a different failure ends the search
// at once.
constexpr int MAX_TEMPORARY_NAME_ATTEMPTS = 16;
constexpr std::size_t READ_CHUNK = 64 * 1024;

using detail::cannot;

// The folder part of a path, "" for a bare name, with its trailing separator, and the name.
std::pair<std::string, std::string> split_path(const std::string& path)
{
    auto separator = path.find_last_of(detail::PATH_SEPARATORS);
    if (separator == std::string::npos)
        return { std::string(), path };
    // The separator stays with the folder, so "a/b.txt" gives "a/" and "b.txt" and the two join
    // again as they are. "a/" gives an empty name, which create() refuses.
    return { path.substr(0, separator + 1), path.substr(separator + 1) };
}

} // namespace

util::Error detail::cannot(const std::string& verb, const std::string& path, const std::string& reason)
{
    // The full stop is added here, so a reason is passed without one.
    return util::Error { "Cannot " + verb + " " + shown_path(path) + ": " + reason + "." };
}

ReadableFile detail::refused(ReadFault fault, std::string reason)
{
    ReadableFile file;
    file.fault = fault;
    file.reason = std::move(reason);
    return file;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // On a self-move, reset() would close the very descriptor that is about to be taken over.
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
    // 0 is a valid descriptor, so the test is for a negative value; -1 marks an empty holder.
    if (m_fd >= 0)
        detail::close_descriptor(m_fd);
    m_fd = -1;
}

util::Result<std::vector<std::uint8_t>> read_all(const ReadableFile& file, std::size_t limit)
{
    using Bytes = util::Result<std::vector<std::uint8_t>>;
    std::vector<std::uint8_t> bytes;
    // The recorded size is only a hint for the first allocation, capped by the limit; the loop
    // reads to the real end even if the file has grown or shrunk since.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, limit)));
    std::vector<std::uint8_t> buffer(READ_CHUNK);
    for (;;) {
        std::string reason;
        const long long got = detail::read_some(file.fd.get(), buffer.data(), buffer.size(), reason);
        if (got < 0)
            return Bytes::failure(reason);
        if (got == 0)
            return bytes;
        // Checked before the append, so the result never exceeds the limit, and a file of exactly
        // that size passes. With a limit of 100000, after a first read of 65536 a second of 34464
        // is accepted and one of 34465 fails.
        if (bytes.size() + static_cast<std::size_t>(got) > limit)
            return Bytes::failure("the file is larger than " + std::to_string(limit) + " bytes");
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
}

std::FILE* into_stream(UniqueFd fd)
{
    std::FILE* stream = detail::stream_over(fd.get());
    if (stream) {
        // The holder lets go only once the stream exists, so the descriptor has one owner at a
        // time and is not closed underneath the stream.
        fd.release();
        return stream;
    }
    // Closing the descriptor may overwrite errno, so it is kept aside first.
    int error = errno;
    fd.reset();
    errno = error; // the caller reports why
    return nullptr;
}

util::Status write_all(const UniqueFd& fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        std::string reason;
        const long long written = detail::write_some(fd.get(), bytes.data(), bytes.size(), reason);
        if (written < 0)
            return util::Status::failure(reason);
        // One call may take fewer bytes than offered: if 4 of 10 are written, the next round
        // offers the last 6. An empty span succeeds without a call.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

util::Status write_all(const UniqueFd& fd, std::string_view text)
{
    return write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Leaves the target itself untouched: the result owns a temporary file that takes the target's
// place in commit(), or is removed if the save ends any other way.
util::Result<ReplacingFile> ReplacingFile::create(const std::string& target, const ReplaceOptions& options)
{
    using Created = util::Result<ReplacingFile>;
    using Kind = detail::SaveTarget::Kind;
    auto [folder, name] = split_path(target);
    if (name.empty())
        return Created::failure("No file name given.");

    // What is there now decides the new file's permissions; a folder, a named pipe or a device is
    // refused here, before anything is written.
    const detail::SaveTarget existing = detail::look_at_target(target);
    switch (existing.kind) {
    case Kind::Folder: return cannot("save over", target, "it is a folder");
    case Kind::NotRegular: return cannot("save over", target, "it is not a regular file");
    case Kind::Unknown: return cannot("save", target, existing.reason);
    case Kind::Regular:
        if (options.read_only == ReadOnlyTarget::Refuse && existing.read_only)
            return cannot("save over", target, "the file is read-only");
        break;
    case Kind::Missing: break;
    }
    const bool replaces = existing.kind == Kind::Regular;

    std::string temporary;
    UniqueFd fd;
    if (!options.temporary_path.empty()) {
        temporary = options.temporary_path;
        // A leftover of ours is removed rather than reused, so the new file is made afresh and
        // never through a link someone left in its place.
        if (util::Status removed = detail::remove_file(temporary); !removed)
            return cannot("remove", temporary, removed.message());
        // A given path gets one try: if the name is taken again after the removal, the save fails
        // instead of choosing another.
        detail::NewFile made = detail::create_afresh(temporary, options.new_file_mode, replaces);
        if (!made.fd)
            return cannot("create", temporary, made.reason);
        fd = std::move(made.fd);
    } else {
        std::random_device random;
        for (int attempt = 0; attempt < MAX_TEMPORARY_NAME_ATTEMPTS && !fd; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            // The file lies in the target's own folder because a rename cannot cross file systems.
            // For "docs/a.txt" and the random value 0x1f the name is "docs/.a.txt.0000001f.part".
            temporary = folder + "." + name + "." + suffix + ".part";
            detail::NewFile made = detail::create_afresh(temporary, options.new_file_mode, replaces);
            if (!made.fd && !made.name_taken)
                return cannot("create a file beside", target, made.reason);
            fd = std::move(made.fd);
        }
        if (!fd)
            return cannot("create a file beside", target, "no free temporary name");
    }

    // An empty pass_on means the system does this at placement; calling an empty std::function
    // would throw.
    if (replaces && existing.pass_on) {
        if (util::Status kept = existing.pass_on(fd); !kept) {
            // No ReplacingFile owns the temporary file yet, so it has to be closed and removed by
            // hand.
            fd.reset();
            (void)detail::remove_file(temporary);
            return cannot("keep the permissions of", target, kept.message());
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
    // A moved-from string may still hold its text, and the old object's destructor would then
    // remove the file this one now owns.
    other.m_temporary.clear();
}

ReplacingFile::~ReplacingFile() { discard(); }

// Can be called again without effect, since the first call leaves neither a descriptor nor a name;
// the destructor relies on this after a failed write or a finished commit.
void ReplacingFile::discard()
{
    // Closed first, because some systems refuse to remove a file that is still open.
    m_fd.reset();
    if (!m_temporary.empty())
        (void)detail::remove_file(m_temporary);
    m_temporary.clear();
}

// A failure ends the whole save: the temporary file is gone, and later calls to write() or
// commit() report that the save has ended.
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
    using Result = detail::Placement::Result;
    if (!m_fd)
        return util::Status::failure("Cannot write " + m_target + ": the save has ended.");
    // The bytes must be on the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (util::Status flushed = detail::flush_and_close(m_fd, m_target); !flushed) {
        discard();
        return cannot("write", m_target, flushed.message());
    }
    const detail::Placement placed = detail::put_in_place(m_temporary, m_target, m_read_only);
    if (placed.result == Result::ReadOnly) {
        discard();
        return cannot("save over", m_target, "the file is read-only");
    }
    if (placed.result == Result::Failed) {
        discard();
        return cannot("save", m_target, placed.reason);
    }
    // The rename has used up this name. Forgetting it keeps discard() from removing a file that
    // someone else has since made there.
    m_temporary.clear();
    return {};
}

util::Status replace_file(const std::string& target, std::span<const std::uint8_t> bytes, const ReplaceOptions& options)
{
    auto file = ReplacingFile::create(target, options);
    if (!file)
        return file.error();
    // On an early return the target is as it was, because only commit() replaces it.
    if (util::Status written = file->write(bytes); !written)
        return written;
    return file->commit();
}

} // namespace platform
