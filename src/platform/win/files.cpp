// Files on Windows: the system calls under files_core.cpp, and the reads and appends that are
// system calls through and through. A descriptor is the C runtime's, over a file handle.
#include "platform/files.hpp"
#include "platform/files_system.hpp"
#include "platform/win/errors.hpp"
#include "platform/win/handle.hpp"
#include "platform/win/owner_only.hpp"
#include "platform/win/unicode.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {

using win::UniqueHandle;

namespace {

// The runtime reads and writes at most this much per call.
constexpr std::size_t IO_CHUNK = 1u << 30;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string errno_words(int error) { return std::strerror(error); }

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

namespace detail {

const char* const PATH_SEPARATORS = "/\\";

// Windows' own form whichever separators the path came with (Tk's dialogs answer with "/").
std::string shown_path(const std::string& path)
{
    std::string shown = path;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    return shown;
}

void close_descriptor(int fd) { ::_close(fd); }

long long read_some(int fd, std::uint8_t* buffer, std::size_t size, std::string& reason)
{
    const int got = ::_read(fd, buffer, static_cast<unsigned>(std::min(size, IO_CHUNK)));
    if (got < 0)
        reason = errno_words(errno);
    return got;
}

long long write_some(int fd, const std::uint8_t* bytes, std::size_t size, std::string& reason)
{
    const int written = ::_write(fd, bytes, static_cast<unsigned>(std::min(size, IO_CHUNK)));
    if (written < 0)
        reason = errno_words(errno);
    return written;
}

std::FILE* stream_over(int fd) { return ::_fdopen(fd, "rb"); }

SaveTarget look_at_target(const std::string& target)
{
    // A replaced file passes on its access list and attributes when it is put in place.
    SaveTarget found;
    const Existing existing = look_at(win::wide_path(target));
    if (!existing.found) {
        if (!is_missing(existing.error)) {
            found.kind = SaveTarget::Kind::Unknown;
            found.reason = win::system_words(existing.error, target);
        }
        return found;
    }
    found.kind = existing.folder ? SaveTarget::Kind::Folder : existing.regular ? SaveTarget::Kind::Regular : SaveTarget::Kind::NotRegular;
    found.read_only = existing.regular && (existing.attributes & FILE_ATTRIBUTE_READONLY);
    return found;
}

NewFile create_afresh(const std::string& path, NewFileMode mode, bool replaces)
{
    NewFile made;
    // A private new file gets its owner-only access list from the start; a usual one takes the
    // folder's. A file that is replaced passes its own on in put_in_place().
    std::unique_ptr<win::OwnerOnlySecurity> security;
    if (mode == NewFileMode::Private && !replaces) {
        auto owner_only = win::OwnerOnlySecurity::create(win::OwnerOnlySecurity::Kind::File);
        if (!owner_only) {
            made.reason = owner_only.message();
            return made;
        }
        security = std::move(*owner_only);
    }
    // CREATE_NEW fails on any name that exists, a link included: the file is ours, made afresh.
    UniqueHandle handle(CreateFileW(win::wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, security ? security->attributes() : nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        const DWORD error = GetLastError();
        made.name_taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        made.reason = win::system_words(error, path);
        return made;
    }
    made.fd = win::into_descriptor(std::move(handle), _O_WRONLY);
    if (!made.fd) {
        DeleteFileW(win::wide_path(path).c_str());
        made.reason = errno_words(EMFILE);
    }
    return made;
}

util::Status remove_file(const std::string& path)
{
    if (!DeleteFileW(win::wide_path(path).c_str()) && !is_missing(GetLastError()))
        return util::Status::failure(win::system_words(GetLastError(), path));
    return {};
}

util::Status flush_and_close(UniqueFd& fd, const std::string& target)
{
    if (!FlushFileBuffers(win::handle_of(fd)))
        return util::Status::failure(win::system_words(GetLastError(), target));
    if (::_close(fd.release()) != 0)
        return util::Status::failure(win::system_words(ERROR_WRITE_FAULT, target));
    return {};
}

Placement put_in_place(const std::string& temporary_path, const std::string& target_path, ReadOnlyTarget refuse)
{
    std::wstring target = win::wide_path(target_path);
    std::wstring temporary = win::wide_path(temporary_path);
    // Looked at again: the operator may have marked the file read-only, or removed it, while we wrote.
    Existing existing = look_at(target);
    bool read_only = existing.regular && (existing.attributes & FILE_ATTRIBUTE_READONLY);
    if (read_only && refuse == ReadOnlyTarget::Refuse)
        return { Placement::Result::ReadOnly, {} };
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
        return { Placement::Result::Failed, win::system_words(error, target_path) };
    }
    if (read_only)
        SetFileAttributesW(target.c_str(), existing.attributes);
    return {};
}

} // namespace detail

ReadableFile open_for_reading(const std::string& path)
{
    const auto fail = detail::refused;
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
    ReadableFile file;
    file.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    file.fd = win::into_descriptor(std::move(handle), _O_RDONLY);
    if (!file.fd)
        return fail(ReadFault::Other, errno_words(EMFILE));
    return file;
}

util::Status append_to_own_file(const std::string& path, std::string_view text)
{
    using detail::cannot;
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
