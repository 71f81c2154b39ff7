/*
 * Keeps a folder for print files that belongs to the current account, and creates, lists and
 * destroys files in it. private_temp_folder gives the path that a caller can hand to
 * create_private_file and list_private_files, and a listed path can go to shred_file. The checks
 * on an existing folder or file are made on an open handle, not on a name, so what was checked is
 * also what gets locked, overwritten or deleted. The functions share no changing state; each
 * builds its security attributes or handle anew.
 */
#include "platform/private_temp.hpp"
#include "platform/folders.hpp"
#include "platform/win/errors.hpp"
#include "platform/win/handle.hpp"
#include "platform/win/owner_only.hpp"
#include "platform/win/unicode.hpp"

#include <algorithm>

namespace platform {

using win::OwnerOnlySecurity;
using win::UniqueHandle;

namespace {

// The plain name is tried first, then the endings _1 to _999.
constexpr int MAX_NAME_ATTEMPTS = 1000;
constexpr const char* PRIVATE_FOLDER_NAME = "kestrolane";
// 1 MiB: both the size of the zero buffer and the largest single write.
constexpr DWORD SHRED_CHUNK = 1 << 20;
// Opening with every kind of sharing neither fails because another handle is reading, writing or
// deleting, nor keeps others from doing so.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows has one code for a missing file and another for a missing folder above it; shred_file
// treats both as nothing left to do.
bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Creates the missing folders above `path` with the usual security: they are the user's own
// folders (the local application data), not ours to lock.
util::Status make_parents(const std::string& path)
{
    // The root cannot be created: "C:\" or "\\server\share\".
    std::size_t root = 0;
    if (path.size() >= 3 && path[1] == ':') {
        root = 3;
    } else if (path.starts_with("\\\\")) {
        // For "\\srv\data\a\b" the separators after server and share are at 5 and 10, so the root
        // ends at 11 and the first folder created is "\\srv\data\a". With nothing after the share,
        // the root is the whole path and the loop below does not run.
        std::size_t server = path.find_first_of("/\\", 2);
        std::size_t share = server == std::string::npos ? server : path.find_first_of("/\\", server + 1);
        root = share == std::string::npos ? path.size() : share + 1;
    }
    // Each separator after the root ends one folder to create, from the top down, since
    // CreateDirectoryW makes a single level. "C:\Users\me\x" gives "C:\Users" and "C:\Users\me";
    // the last part has no separator after it and is left to the caller, which creates it with
    // tighter security.
    for (std::size_t end = path.find_first_of("/\\", root); end != std::string::npos; end = path.find_first_of("/\\", end + 1)) {
        std::string part = path.substr(0, end);
        if (!CreateDirectoryW(win::wide_path(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return win::system_error("Cannot create the folder " + part, GetLastError(), part);
    }
    return {};
}

// Overwrites the first `length` bytes in place, whatever the handle's position was. On false the
// file may be partly overwritten, and shred_file reports the last error.
bool write_zeros(HANDLE file, std::uint64_t length)
{
    // Allocated at the first call, then shared by later ones; it is only read.
    static const std::vector<char> zeros(SHRED_CHUNK);
    LARGE_INTEGER start {};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    // A file of 2.5 MiB takes writes of 1 MiB, 1 MiB and 512 KiB. Progress follows `written`, so a
    // short write is continued where it stopped.
    for (std::uint64_t done = 0; done < length;) {
        auto chunk = static_cast<DWORD>(std::min<std::uint64_t>(length - done, SHRED_CHUNK));
        DWORD written = 0;
        // A write that succeeds with no bytes would keep this loop running for ever, so it counts
        // as a failure.
        if (!WriteFile(file, zeros.data(), chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

// A folder left by an earlier run goes through the same checks as a new one and has its access
// list set again, so this can be called repeatedly. The path is returned only when every step has
// succeeded.
util::Result<std::string> private_temp_folder()
{
    // In this user's local application data rather than the temporary folder, and locked to this
    // account by its own access list, so that no other account can take the name first or look in.
    auto cache = cache_folder();
    if (!cache)
        return util::Result<std::string>::failure("Cannot find a private folder for print files: " + cache.message());
    std::string base = *cache;
    // "D:\data\" becomes "D:\data" before the name is added; the limit of 3 keeps the root "C:\"
    // whole.
    while (base.size() > 3 && is_separator(base.back()))
        base.pop_back();
    std::string folder = base + "\\" + PRIVATE_FOLDER_NAME;
    if (util::Status made = make_parents(folder); !made)
        return made.error();
    auto security = OwnerOnlySecurity::create(OwnerOnlySecurity::Kind::Folder);
    if (!security)
        return util::Result<std::string>::failure("Cannot create the private temporary folder " + folder + ": " + security.message());
    // The security attributes count only for a folder this call creates. One that exists keeps its
    // own access list until make_owner_only below.
    if (!CreateDirectoryW(win::wide_path(folder).c_str(), (*security)->attributes()) && GetLastError() != ERROR_ALREADY_EXISTS)
        return win::system_error("Cannot create the private temporary folder " + folder, GetLastError(), folder);

    // Whether we made it or found it, what is there now is checked and put right through one
    // handle that cannot have followed a link (a junction planted under our name included).
    UniqueHandle handle(CreateFileW(win::wide_path(folder).c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES, SHARE_ALL,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle)
        return win::system_error("Cannot open the private temporary folder " + folder, GetLastError(), folder);
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(handle.get(), &info))
        return win::system_error("Cannot examine the private temporary folder " + folder, GetLastError(), folder);
    // The open above also accepts a plain file, and opens a link as itself, so the attributes have
    // to tell these from a folder.
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return util::Result<std::string>::failure("The private temporary folder " + folder + " is not a real folder.");
    // Ownership comes before locking: the owner of a folder can rewrite its access list, so a lock
    // put on another account's folder would not hold.
    auto ours = win::owned_by_us(handle.get());
    if (!ours)
        return util::Result<std::string>::failure("Cannot examine the private temporary folder " + folder + ": " + ours.message());
    if (!*ours)
        return util::Result<std::string>::failure("The private temporary folder " + folder + " belongs to another user.");
    if (util::Status locked = win::make_owner_only(handle.get(), OwnerOnlySecurity::Kind::Folder); !locked)
        return util::Result<std::string>::failure("Cannot make the private temporary folder " + folder + " private: " + locked.message());
    return folder;
}

// Returns the path with a descriptor open for writing only. With prefix "card_", time 1700000000
// and suffix ".pdf" the names tried are "card_1700000000.pdf", "card_1700000000_1.pdf" and so on.
util::Result<PrivateFile> create_private_file(const std::string& folder, std::string_view prefix, std::string_view suffix,
    std::time_t now)
{
    auto security = OwnerOnlySecurity::create(OwnerOnlySecurity::Kind::File);
    if (!security)
        return util::Result<PrivateFile>::failure("Cannot create a print file in " + folder + ": " + security.message());
    std::string stem = std::string(prefix) + std::to_string(static_cast<long long>(now));
    std::string separator = !folder.empty() && is_separator(folder.back()) ? "" : "\\";
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        std::string name = attempt == 0 ? stem : stem + "_" + std::to_string(attempt);
        std::string path = folder + separator + name + std::string(suffix);
        // CREATE_NEW fails on a name that exists, a link included: the file is new and ours.
        UniqueHandle handle(CreateFileW(win::wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, (*security)->attributes(),
            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        // The handle passes to the descriptor, so from here the returned PrivateFile is what keeps
        // the file open.
        if (handle) {
            UniqueFd fd = win::into_descriptor(std::move(handle), _O_WRONLY);
            if (!fd)
                return util::Result<PrivateFile>::failure("Cannot create " + path + ": too many open files");
            return PrivateFile { std::move(path), std::move(fd) };
        }
        // Only a taken name is worth another attempt; other errors, such as a missing folder,
        // would come back for each name.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return win::system_error("Cannot create " + path, GetLastError(), path);
    }
    return util::Result<PrivateFile>::failure("Cannot create a print file in " + folder + ": every name is taken.");
}

// Gives full paths in the order the file system lists them. Names are compared with case, and the
// kind of entry is not looked at, so a folder with a fitting name is listed too.
util::Result<std::vector<std::string>> list_private_files(const std::string& folder, std::string_view prefix,
    std::string_view suffix)
{
    std::string separator = !folder.empty() && is_separator(folder.back()) ? "" : "\\";
    WIN32_FIND_DATAW entry {};
    HANDLE search = FindFirstFileExW(win::wide_path(folder + separator + "*").c_str(), FindExInfoBasic, &entry,
        FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return std::vector<std::string>(); // an empty folder (even "." is not listed at a drive's root)
        return win::system_error("Cannot list " + folder, GetLastError(), folder);
    }
    std::vector<std::string> paths;
    for (;;) {
        std::string name = win::narrow(entry.cFileName);
        // With an empty prefix and suffix the entries "." and ".." would pass the first two tests.
        if (name.starts_with(prefix) && name.ends_with(suffix) && name != "." && name != "..")
            paths.push_back(folder + separator + name);
        if (!FindNextFileW(search, &entry))
            break;
    }
    // Read before FindClose, which may change the last error.
    DWORD error = GetLastError();
    FindClose(search);
    // FindNextFileW returns false at the end and on failure alike; after a failure the partial
    // list is dropped.
    if (error != ERROR_NO_MORE_FILES)
        return win::system_error("Cannot list " + folder, error, folder);
    return paths;
}

// Overwrites, flushes, then deletes, after all checks have passed. A file that is already gone
// counts as success. If a later step fails, the file stays under its name, perhaps partly zeroed.
util::Status shred_file(const std::string& path)
{
    // The link itself is opened, never its target. DELETE lets the same handle remove the name,
    // so the file deleted is the file overwritten, whatever happens to the name meanwhile.
    UniqueHandle handle(CreateFileW(win::wide_path(path).c_str(), GENERIC_WRITE | READ_CONTROL | DELETE | FILE_READ_ATTRIBUTES,
        SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        DWORD error = GetLastError();
        if (is_missing(error))
            return {};
        return win::system_error("Cannot open " + path, error, path);
    }
    BY_HANDLE_FILE_INFORMATION info {};
    // The type check turns away devices and pipes, which can be opened by name as well.
    if (GetFileType(handle.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle.get(), &info))
        return util::Status::failure(path + " is not a regular file; it is not shredded.");
    // Tested before the folder attribute because a junction carries both and is to be reported as
    // a link.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return util::Status::failure(path + " is a symbolic link; it is not shredded.");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return util::Status::failure(path + " is not a regular file; it is not shredded.");
    auto ours = win::owned_by_us(handle.get());
    if (!ours)
        return util::Status::failure("Cannot examine " + path + ": " + ours.message());
    if (!*ours)
        return util::Status::failure(path + " belongs to another user; it is not shredded.");

    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301 bytes.
    std::uint64_t length = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (!write_zeros(handle.get(), length))
        return win::system_error("Cannot overwrite " + path, GetLastError(), path);
    // Without the flush the zeros could still be in the system's cache when the file is deleted,
    // and never reach the disk.
    if (!FlushFileBuffers(handle.get()))
        return win::system_error("Cannot flush " + path, GetLastError(), path);
    // This only marks the file; the name goes when the handle closes on return.
    FILE_DISPOSITION_INFO disposition { TRUE };
    if (!SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition))
        return win::system_error("Cannot delete " + path, GetLastError(), path);
    return {};
}

} // namespace platform
