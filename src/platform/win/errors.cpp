#include "platform/win/errors.hpp"
#include "platform/win/unicode.hpp"

#include <windows.h>

namespace platform::win {

std::string system_words(unsigned long error)
{
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    // The messages end in ".\r\n"; ours put their own punctuation after the reason.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty())
        return "Windows error " + std::to_string(error);
    return narrow(text);
}

util::Error system_error(std::string what, unsigned long error)
{
    return util::Error { std::move(what) + ": " + system_words(error), static_cast<int>(error) };
}

} // namespace platform::win
