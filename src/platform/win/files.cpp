#include "platform/files.hpp"
#include "platform/win/errors.hpp"
#include "platform/win/handle.hpp"
#include "platform/win/owner_only.hpp"
#include "platform/win/unicode.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

namespace platform {

using win::UniqueHandle;

namespace {

constexpr int MAX_TEMPORARY_NAME_ATTEMPTS = 16;
constexpr std::size_t READ_CHUNK = 64 * 1024;
// The runtime reads and writes at most this much per call.
constexpr std::size_t IO_CHUNK = 1u << 30;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string errno_words(int error) { return std::strerror(error); }

// "Cannot <verb> <path>: <reason>.", the path in Windows' own form whichever separators it came with.
util::Error cannot(const std::string& verb, const std::string& path, const std::string& reason)
{
    std::string shown = path;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    return util::Error { "Cannot " + verb + " " + shown + ": " + reason + "." };
}

// The folder part of a path, "" for a bare name, with its trailing separator.
std::pair<std::string, std::string> split_path(const std::string& path)
{
    auto separator = path.find_last_of("/\\");
    if (separator == std::string::npos)
        return { std::string(), path };
    return { path.substr(0, separator + 1), path.substr(separator + 1) };
}

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What is at a path, learnt through the object itself (a link followed), so that a device name
// such as NUL or COM1 shows as the device it opens and not as a file.
struct Existing {
    bool found = false;
    bool folder = false;
    bool regular = false;
    DWORD attributes = 0;
    DWORD error = ERROR_SUCCESS; // why nothing could be learnt, when not found
};

Existing look_at(const std::wstring& path)
{
    Existing existing;
    UniqueHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        existing.error = GetLastError();
        return existing;
    }
    existing.found = true;
    BY_HANDLE_FILE_INFORMATION info {};
    if (GetFileType(handle.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle.get(), &info))
        return existing;
    existing.attributes = info.dwFileAttributes;
    existing.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    existing.regular = !existing.folder;
    return existing;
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
        ::_close(m_fd);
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
    // Folders open only with the backup flag: opened, they are told apart below, not by an error.
    UniqueHandle handle(CreateFileW(win::wide_path(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        DWORD error = GetLastError();
        return fail(is_missing(error) ? ReadFault::Missing : ReadFault::Other, win::system_words(error, path));
    }
    // A named pipe, a console or a serial port would block a read or never end.
    if (GetFileType(handle.get()) != FILE_TYPE_DISK)
        return fail(ReadFault::NotRegular, "it is not a regular file");
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(handle.get(), &info))
        return fail(ReadFault::Other, win::system_words(GetLastError(), path));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return fail(ReadFault::Folder, "it is a folder");
    file.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    file.fd = win::into_descriptor(std::move(handle), _O_RDONLY);
    if (!file.fd)
        return fail(ReadFault::Other, errno_words(EMFILE));
    return file;
}

util::Result<std::vector<std::uint8_t>> read_all(const ReadableFile& file, std::size_t limit)
{
    using Bytes = util::Result<std::vector<std::uint8_t>>;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, limit)));
    std::vector<std::uint8_t> buffer(READ_CHUNK);
    for (;;) {
        int got = ::_read(file.fd.get(), buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0)
            return Bytes::failure(errno_words(errno));
        if (got == 0)
            return bytes;
        if (bytes.size() + static_cast<std::size_t>(got) > limit)
            return Bytes::failure("the file is larger than " + std::to_string(limit) + " bytes");
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
}

std::FILE* into_stream(UniqueFd fd)
{
    std::FILE* stream = ::_fdopen(fd.get(), "rb");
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
        auto chunk = static_cast<unsigned>(std::min(bytes.size(), IO_CHUNK));
        int written = ::_write(fd.get(), bytes.data(), chunk);
        if (written < 0)
            return util::Status::failure(errno_words(errno));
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

    // A folder, a device (NUL, COM1, a pipe) or a read-only file we may not replace is refused
    // before anything is written.
    Existing existing = look_at(win::wide_path(target));
    if (existing.found) {
        if (existing.folder)
            return cannot("save over", target, "it is a folder");
        if (!existing.regular)
            return cannot("save over", target, "it is not a regular file");
        if (options.read_only == ReadOnlyTarget::Refuse && (existing.attributes & FILE_ATTRIBUTE_READONLY))
            return cannot("save over", target, "the file is read-only");
    } else if (!is_missing(existing.error)) {
        return cannot("save", target, win::system_words(existing.error, target));
    }

    // A private new file gets its owner-only access list from the start; a usual one takes the
    // folder's. A file that is replaced passes its own on in commit().
    std::unique_ptr<win::OwnerOnlySecurity> security;
    if (options.new_file_mode == NewFileMode::Private && !existing.found) {
        auto made = win::OwnerOnlySecurity::create(win::OwnerOnlySecurity::Kind::File);
        if (!made)
            return cannot("save", target, made.message());
        security = std::move(*made);
    }
    auto create_new = [&](const std::string& path) {
        // CREATE_NEW fails on any name that exists, a link included: the file is ours, made afresh.
        return UniqueHandle(CreateFileW(win::wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
            security ? security->attributes() : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    };

    std::string temporary;
    UniqueHandle handle;
    if (!options.temporary_path.empty()) {
        temporary = options.temporary_path;
        // A leftover of ours is removed rather than reused.
        if (!DeleteFileW(win::wide_path(temporary).c_str()) && !is_missing(GetLastError()))
            return cannot("remove", temporary, win::system_words(GetLastError(), temporary));
        handle = create_new(temporary);
        if (!handle)
            return cannot("create", temporary, win::system_words(GetLastError(), temporary));
    } else {
        std::random_device random;
        for (int attempt = 0; attempt < MAX_TEMPORARY_NAME_ATTEMPTS && !handle; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            temporary = folder + "." + name + "." + suffix + ".part";
            handle = create_new(temporary);
            if (!handle && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
                return cannot("create a file beside", target, win::system_words(GetLastError(), target));
        }
        if (!handle)
            return cannot("create a file beside", target, "no free temporary name");
    }
    UniqueFd fd = win::into_descriptor(std::move(handle), _O_WRONLY);
    if (!fd) {
        DeleteFileW(win::wide_path(temporary).c_str());
        return cannot("create", temporary, errno_words(EMFILE));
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
        DeleteFileW(win::wide_path(m_temporary).c_str());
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
    auto fail = [this](const std::string& verb, DWORD error) {
        discard();
        return util::Status(cannot(verb, m_target, win::system_words(error, m_target)));
    };
    if (!FlushFileBuffers(win::handle_of(m_fd)))
        return fail("write", GetLastError());
    if (::_close(m_fd.release()) != 0)
        return fail("write", ERROR_WRITE_FAULT);

    std::wstring target = win::wide_path(m_target);
    std::wstring temporary = win::wide_path(m_temporary);
    // Looked at again: the operator may have marked the file read-only, or removed it, while we wrote.
    Existing existing = look_at(target);
    bool read_only = existing.regular && (existing.attributes & FILE_ATTRIBUTE_READONLY);
    if (read_only && m_read_only == ReadOnlyTarget::Refuse) {
        discard();
        return cannot("save over", m_target, "the file is read-only");
    }
    bool replaced = false;
    if (existing.regular) {
        // ReplaceFileW keeps what the old file had: its access list, attributes, creation time and
        // other streams. It cannot replace a read-only file, so the flag is lifted and put back.
        if (read_only)
            SetFileAttributesW(target.c_str(), existing.attributes & ~FILE_ATTRIBUTE_READONLY);
        replaced = ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
            REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr);
        // When it fails (a file system without that support; the old file already gone), the
        // plain rename below still saves the content.
    }
    if (!replaced && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        if (read_only)
            SetFileAttributesW(target.c_str(), existing.attributes);
        return fail("save", error);
    }
    if (read_only)
        SetFileAttributesW(target.c_str(), existing.attributes);
    m_temporary.clear();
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
    auto security = win::OwnerOnlySecurity::create(win::OwnerOnlySecurity::Kind::File);
    if (!security)
        return cannot("append to", path, security.message());
    // The link itself is opened, never what it points to, and is refused below.
    UniqueHandle handle(CreateFileW(win::wide_path(path).c_str(), FILE_APPEND_DATA | READ_CONTROL | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, (*security)->attributes(), OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle)
        return cannot("append to", path, win::system_words(GetLastError(), path));
    BY_HANDLE_FILE_INFORMATION info {};
    if (GetFileType(handle.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle.get(), &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return cannot("append to", path, "it is not a regular file of ours");
    auto ours = win::owned_by_us(handle.get());
    if (!ours)
        return cannot("append to", path, ours.message());
    if (!*ours)
        return cannot("append to", path, "it is not a regular file of ours");
    if (text.size() > INT_MAX)
        return cannot("append to", path, "the line is too long");
    DWORD written = 0;
    if (!WriteFile(handle.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        return cannot("append to", path, win::system_words(GetLastError(), path));
    if (written != text.size())
        return cannot("append to", path, "the line was cut short");
    return {};
}

} // namespace platform
