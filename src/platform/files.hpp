#pragma once
// Files as the program reads and writes them, with the safety every caller needs built in: a file
// to read is opened without blocking and must be a regular file (a named pipe, a device or a folder
// chosen by mistake is refused at once, never waited on); a file to save is written beside its
// target and renamed over it only when complete, keeping the mode and group of the file it replaces.
// On Windows a descriptor is the C runtime's, over a file handle; a device name (NUL, COM1) or a
// pipe counts as not regular, and a replaced file keeps its access list and attributes.
// These functions are the lowest part of the platform layer: they need nothing but util, so the
// codecs and the PDF reader use them as well as the layers above.
#include "util/result.hpp"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A file descriptor that closes itself.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release();
    void reset();

private:
    int m_fd = -1;
};

// Why a file could not be opened for reading.
enum class ReadFault {
    None,
    Missing,    // nothing at that path (a dangling link included)
    Folder,     // a folder
    NotRegular, // a named pipe, a device, a socket
    Other,      // the system refused: permission, I/O error, ...
};

// A regular file open for reading, or why there is none.
struct ReadableFile {
    UniqueFd fd;
    std::uint64_t size = 0;        // its length when it was opened
    ReadFault fault = ReadFault::None;
    std::string reason;            // the system's words for the fault, e.g. "No such file or directory"

    explicit operator bool() const { return static_cast<bool>(fd); }
};

// Opens `path` for reading (a link is followed) without blocking, and keeps it only when it is a
// regular file; reads on the result block as usual.
ReadableFile open_for_reading(const std::string& path);

// The rest of the open file, at most `limit` bytes; more than that is a failure, as is a read error
// (the system's words for it). The file's size when opened is reserved at once.
util::Result<std::vector<std::uint8_t>> read_all(const ReadableFile& file, std::size_t limit);

// Hands the descriptor to a C stream for reading ("rb"); on failure the descriptor is closed and
// the result is null with errno telling why.
std::FILE* into_stream(UniqueFd fd);

// Writes all of `bytes`, going on after interruptions and partial writes; fails with the system's
// words at the first error.
util::Status write_all(const UniqueFd& fd, std::span<const std::uint8_t> bytes);
util::Status write_all(const UniqueFd& fd, std::string_view text);

// The mode a new file gets when no file is replaced.
enum class NewFileMode {
    Usual,   // read-write for everybody less the umask, as any program makes files
    Private, // read-write for this user only
};

// Whether a target whose write permission is off may be replaced.
enum class ReadOnlyTarget { Replace, Refuse };

struct ReplaceOptions {
    // The temporary file's full path; empty picks a fresh hidden name beside the target. A fixed
    // name's leftover from a failed save is removed first, never reused.
    std::string temporary_path;
    NewFileMode new_file_mode = NewFileMode::Usual;
    ReadOnlyTarget read_only = ReadOnlyTarget::Replace;
};

// A save in progress: a temporary file beside the target that becomes the target in commit().
// It is created exclusively and never through a link; when a regular file is replaced, the new
// file takes its permissions and, where we may, its group. A target that exists but is not a
// regular file (a folder, a named pipe, a device) is refused before anything is written.
// Until commit() succeeds the target is untouched; a save dropped or failed removes its
// temporary file on every path.
class ReplacingFile {
public:
    static util::Result<ReplacingFile> create(const std::string& target, const ReplaceOptions& options = {});

    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&&) = delete;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile(); // removes the temporary file unless committed

    util::Status write(std::span<const std::uint8_t> bytes);
    util::Status write(std::string_view text);
    // Flushes the file to the disk and renames it over the target; afterwards the object is spent.
    util::Status commit();

    const std::string& temporary_path() const { return m_temporary; }

private:
    ReplacingFile(std::string target, std::string temporary, UniqueFd fd, ReadOnlyTarget read_only);
    void discard();

    std::string m_target;
    std::string m_temporary;
    UniqueFd m_fd;
    ReadOnlyTarget m_read_only = ReadOnlyTarget::Replace;
};

// Writes `bytes` as the whole new content of `target` through a ReplacingFile.
util::Status replace_file(const std::string& target, std::span<const std::uint8_t> bytes, const ReplaceOptions& options = {});

// Appends `text` to this user's own regular file at `path`, creating it readable by us only. A
// link, a named pipe or another account's file at that name is left alone and the append fails;
// it never blocks.
util::Status append_to_own_file(const std::string& path, std::string_view text);

} // namespace platform
