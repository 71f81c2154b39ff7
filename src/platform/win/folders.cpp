/*
 * Finds this user's home, application-data, cache and temporary folders and the running program's
 * path, all converted by win::plain_path. The three profile folders try an environment variable
 * first; home and cache then ask the shell, while application data falls back to home. The
 * temporary folder has no failure result, only a last-resort path.
 */
#include "platform/folders.hpp"
#include "platform/win/errors.hpp"
#include "platform/win/unicode.hpp"

#include <optional>
#include <shlobj.h>
#include <windows.h>

namespace platform {

namespace {

std::optional<std::string> non_empty_env(const wchar_t* name)
{
    // This size counts the terminator: 0 means unset, 1 means empty. For `C:\U` it is 5 and the
    // next call returns 4, so the resize drops the terminator.
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size <= 1)
        return std::nullopt;
    std::wstring value(size, L'\0');
    size = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(size);
    if (value.empty())
        return std::nullopt;
    return win::plain_path(value);
}

util::Result<std::string> known_folder(const KNOWNFOLDERID& id, const char* what)
{
    wchar_t* path = nullptr;
    HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::string folder = SUCCEEDED(result) && path ? win::plain_path(path) : std::string();
    // Due on failure too, and harmless on null; `folder` already holds its own copy.
    CoTaskMemFree(path);
    if (folder.empty())
        return util::Result<std::string>::failure(std::string("Cannot find the ") + what + " of this user: "
            + win::system_words(static_cast<unsigned long>(result)));
    return folder;
}

bool absolute(const std::string& path)
{
    // `C:\x` passes but `C:x` does not, since that depends on the drive's current folder.
    return (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) || path.starts_with("\\\\");
}

} // namespace

util::Result<std::string> home_folder()
{
    if (auto profile = non_empty_env(L"USERPROFILE"))
        return *profile;
    return known_folder(FOLDERID_Profile, "home folder");
}

util::Result<std::string> appdata_folder()
{
    if (auto appdata = non_empty_env(L"APPDATA"))
        return *appdata;
    return home_folder();
}

util::Result<std::string> cache_folder()
{
    // The local (not roaming) application data: what is kept there stays on this computer.
    if (auto local = non_empty_env(L"LOCALAPPDATA"); local && absolute(*local))
        return *local;
    return known_folder(FOLDERID_LocalAppData, "local application-data folder");
}

std::string temp_folder()
{
    // GetTempPathW looks at TMP, TEMP and USERPROFILE in turn, as every Windows program does.
    std::wstring folder(GetTempPathW(0, nullptr), L'\0');
    folder.resize(folder.empty() ? 0 : GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()));
    // `C:\Temp\` loses its backslash, but `C:\` is 3 long and keeps it: `C:` alone means something
    // else.
    if (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    if (folder.empty()) {
        // Only a broken environment gets here; the system's own temporary folder still works.
        std::wstring windows(MAX_PATH, L'\0');
        windows.resize(GetSystemWindowsDirectoryW(windows.data(), MAX_PATH));
        return win::plain_path(windows) + "\\Temp";
    }
    return win::plain_path(folder);
}

util::Result<std::string> executable_path()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return win::system_error("Cannot find the executable", GetLastError());
        // A length equal to the buffer's size means the path was cut off, so the buffer doubles,
        // 260 to 520 and on, and the call is repeated.
        if (length < buffer.size()) {
            buffer.resize(length);
            return win::plain_path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace platform
