#pragma once
// Shared pieces of the Windows platform tests: scratch folders, files by UTF-8 path, environment
// overrides, and the child mode in which this test program reports the arguments it was given.
#include "platform/win/unicode.hpp"

#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace kltest::win {

using platform::win::narrow;
using platform::win::wide_path;
using platform::win::widen;

// Run as "<test program> --record-arguments <file>", the program writes each argument it received,
// split from its command line by CommandLineToArgvW (the C runtime splits by the same rules), as
// one UTF-8 line of <file>.
inline constexpr const char* RECORD_ARGUMENTS = "--record-arguments";
int record_arguments(int argc, wchar_t** argv);

// A fresh folder under the temporary folder, removed with what is in it afterwards.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "\\" + name; }

private:
    std::string m_path;
};

// Sets an environment variable (or removes it with nullopt) for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::wstring m_name;
    std::optional<std::wstring> m_old;
};

void write_file(const std::string& path, const std::string& content);
// The whole file, or nullopt when it cannot be opened.
std::optional<std::string> read_file(const std::string& path);
bool exists(const std::string& path);
DWORD attributes(const std::string& path);

// The names in a folder, "." and ".." left out.
std::vector<std::string> folder_entries(const std::string& folder);

// A folder path below `base` that is longer than the classic 260-character limit, made of
// Devanagari folder names; created.
std::string long_folder(const std::string& base);

} // namespace kltest::win
