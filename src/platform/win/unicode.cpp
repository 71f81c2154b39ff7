#include "platform/win/unicode.hpp"

#include <windows.h>

namespace platform::win {

namespace {

// The classic limit, less room for the "\*" of a folder listing and the 8.3 name a folder creation
// must leave; anything at or over it takes the long form.
constexpr std::size_t SHORT_PATH_LIMIT = MAX_PATH - 12;

constexpr std::wstring_view LONG_PREFIX = L"\\\\?\\";
constexpr std::wstring_view LONG_UNC_PREFIX = L"\\\\?\\UNC\\";

} // namespace

std::wstring widen(std::string_view text)
{
    if (text.empty())
        return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring wide_path(std::string_view path)
{
    std::wstring wide = widen(path);
    for (wchar_t& c : wide) {
        if (c == L'/')
            c = L'\\';
    }
    if (wide.size() < SHORT_PATH_LIMIT || wide.starts_with(LONG_PREFIX))
        return wide;
    // The long form is taken literally by the system: it must be absolute and hold no "." or "..",
    // which GetFullPathNameW resolves (it has no length limit of its own).
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return wide;
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    full.resize(length);
    if (full.starts_with(L"\\\\"))
        return std::wstring(LONG_UNC_PREFIX) + full.substr(2);
    return std::wstring(LONG_PREFIX) + full;
}

std::string plain_path(std::wstring_view path)
{
    if (path.starts_with(LONG_UNC_PREFIX))
        return "\\\\" + narrow(path.substr(LONG_UNC_PREFIX.size()));
    if (path.starts_with(LONG_PREFIX))
        return narrow(path.substr(LONG_PREFIX.size()));
    return narrow(path);
}

} // namespace platform::win
