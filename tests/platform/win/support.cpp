/*
 * Implements the helpers the Windows tests use to set up and inspect files, folders and the
 * environment. Paths arrive as UTF-8 and are widened just before each Win32 call, and names read
 * back are narrowed again. ScratchFolder and ScopedEnv undo their work in their destructors. The
 * file helpers do not report why a call failed: write_file returns silently, and the readers give
 * an empty result.
 */
#include "support.hpp"

#include <cstdio>
#include <random>
#include <shellapi.h>

namespace kltest::win {

// argv[2] is the output file and recording starts at argv[3], so the arguments "a b" and c give
// the lines "a b" and "c". With nothing to record the file is still written, empty.
int record_arguments(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    std::string lines;
    for (int i = 3; i < argc; ++i)
        lines += narrow(argv[i]) + "\n";
    write_file(narrow(argv[2]), lines);
    return 0;
}

namespace {

// Works depth first, because RemoveDirectoryW takes only empty folders. Failures are ignored.
void remove_tree(const std::wstring& path)
{
    WIN32_FIND_DATAW entry {};
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // Following "." would recurse into the same folder without end, and ".." would climb
            // out of the tree.
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = path + L"\\" + name;
            // DeleteFileW refuses read-only files.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A link to a folder is not entered, so its target keeps its contents; DeleteFileW
            // fails on such a link and RemoveDirectoryW then removes the link itself.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                remove_tree(child);
            else if (!DeleteFileW(child.c_str()))
                RemoveDirectoryW(child.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

} // namespace

ScratchFolder::ScratchFolder(const std::string& name)
{
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::random_device random;
    for (;;) {
        char suffix[16];
        // The mask keeps 24 bits, which is six hex digits; with the dot and the terminator that
        // takes 8 of the 16 characters.
        std::snprintf(suffix, sizeof suffix, ".%06x", static_cast<unsigned>(random()) & 0xffffff);
        m_path = narrow(temp) + "kl-" + name + suffix;
        // Fails if the name is taken, so the folder removed later is one this object created.
        if (CreateDirectoryW(widen(m_path).c_str(), nullptr))
            return;
    }
}

// The prefix lifts the path length limit, which trees made by long_folder exceed.
ScratchFolder::~ScratchFolder() { remove_tree(L"\\\\?\\" + widen(m_path)); }

ScopedEnv::ScopedEnv(const wchar_t* name, std::optional<std::string> value) : m_name(name)
{
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size > 0) {
        // The first call counts the terminator and the second does not: a value of 4 characters
        // gives 5, then 4, and the resize drops the extra one.
        std::wstring old(size, L'\0');
        old.resize(GetEnvironmentVariableW(name, old.data(), size));
        m_old = old;
    }
    SetEnvironmentVariableW(name, value ? widen(*value).c_str() : nullptr);
}

// An m_old left empty means the variable was not set before, and the null removes it again.
ScopedEnv::~ScopedEnv() { SetEnvironmentVariableW(m_name.c_str(), m_old ? m_old->c_str() : nullptr); }

void write_file(const std::string& path, const std::string& content)
{
    HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
}

std::optional<std::string> read_file(const std::string& path)
{
    HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    CloseHandle(file);
    return content;
}

bool exists(const std::string& path) { return attributes(path) != INVALID_FILE_ATTRIBUTES; }

DWORD attributes(const std::string& path) { return GetFileAttributesW(wide_path(path).c_str()); }

std::vector<std::string> folder_entries(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry {};
    HANDLE search = FindFirstFileW(wide_path(folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = narrow(entry.cFileName);
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

std::string long_folder(const std::string& base)
{
    // "देवनागरी फ़ोल्डर" is 16 characters; twenty levels of it pass 260 characters by far.
    const std::string level = "\xE0\xA4\xA6\xE0\xA5\x87\xE0\xA4\xB5\xE0\xA4\xA8\xE0\xA4\xBE\xE0\xA4\x97\xE0\xA4\xB0\xE0\xA5\x80 "
                              "\xE0\xA4\xAB\xE0\xA4\xBC\xE0\xA5\x8B\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xA1\xE0\xA4\xB0";
    std::string path = base;
    // Levels 0 to 9 add 19 characters each and 10 to 19 add 20, so 390 in all. Each is created in
    // turn because CreateDirectoryW makes just the last part of a path.
    for (int i = 0; i < 20; ++i) {
        path += "\\" + level + " " + std::to_string(i);
        CreateDirectoryW(wide_path(path).c_str(), nullptr);
    }
    return path;
}

} // namespace kltest::win
