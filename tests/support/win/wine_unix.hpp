#pragma once
// What a test program under wine needs to hand work to a Linux tool: wine's Unix form of a Windows
// path, and the shell the tools are started through. Outside wine there is no Unix form.
#include "platform/win/unicode.hpp"

#include <windows.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

inline constexpr const char* UNIX_SHELL = "/bin/sh";

using UnixName = char* (*)(const wchar_t*);

// wine's path translation, or nullptr outside wine.
inline UnixName wine_unix_name()
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name"))) : nullptr;
}

inline bool names_a_drive(const std::string& argument)
{
    return argument.size() >= 3 && std::isalpha(static_cast<unsigned char>(argument[0])) && argument[1] == ':'
        && (argument[2] == '\\' || argument[2] == '/');
}

inline std::optional<std::string> unix_form(const std::string& windows_name, UnixName unix_name)
{
    char* name = unix_name(platform::win::widen(windows_name).c_str());
    if (!name)
        return std::nullopt;
    std::string unix(name);
    HeapFree(GetProcessHeap(), 0, name);
    return unix;
}

// Appends the tool of `argv` (a bare name is looked for in /usr/bin) and its arguments to `line` as a
// Linux program takes them: an argument that names a path on a drive in its Unix form.
inline void append_unix_command(std::vector<std::string>& line, const std::vector<std::string>& argv, UnixName unix_name)
{
    line.push_back(argv[0].starts_with('/') ? argv[0] : "/usr/bin/" + argv[0]);
    for (std::size_t i = 1; i < argv.size(); ++i)
        line.push_back(names_a_drive(argv[i]) ? unix_form(argv[i], unix_name).value_or(argv[i]) : argv[i]);
}

} // namespace testing_support
