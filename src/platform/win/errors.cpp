#include "platform/win/errors.hpp"
#include "platform/win/unicode.hpp"

#include <windows.h>

#include <cwctype>

namespace platform::win {

namespace {

// The text with FormatMessage's escapes resolved: each insert ("%1", "%2!s!") becomes `subject`,
// "%%" a percent sign, "%n" a space (the program's messages are one line), and "%0" ends it. The
// system formats no inserts itself (IGNORE_INSERTS): it would read arguments nobody passed.
std::wstring with_inserts(const std::wstring& text, const std::wstring& subject)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const wchar_t next = text[i + 1];
        if (next >= L'1' && next <= L'9') {
            std::size_t end = i + 1;
            while (end < text.size() && iswdigit(text[end]))
                ++end;
            if (end < text.size() && text[end] == L'!') { // a printf form for the insert: "%1!s!"
                const std::size_t close = text.find(L'!', end + 1);
                end = close == std::wstring::npos ? text.size() : close + 1;
            }
            const bool starts_sentence = out.empty() || out.ends_with(L". ");
            out += subject.empty() ? (starts_sentence ? L"It" : L"it") : subject;
            i = end - 1;
        } else if (next == L'0') {
            break;
        } else {
            out += next == L'n' ? L' ' : next; // "%%", "%.", "%!" stand for the character itself
            ++i;
        }
    }
    return out;
}

} // namespace

std::string system_words(unsigned long error, const std::string& subject)
{
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? with_inserts(std::wstring(buffer, length), widen(subject)) : std::wstring();
    LocalFree(buffer);
    // The messages end in ".\r\n"; ours put their own punctuation after the reason.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty())
        return "Windows error " + std::to_string(error);
    return narrow(text);
}

util::Error system_error(std::string what, unsigned long error, const std::string& subject)
{
    return util::Error { std::move(what) + ": " + system_words(error, subject), static_cast<int>(error) };
}

} // namespace platform::win
