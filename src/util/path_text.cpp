#include "util/path_text.hpp"

#include "util/utf8.hpp"

#include <system_error>

namespace util {
namespace {

std::filesystem::path from_u8(std::string_view text)
{
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

} // namespace

// char8_t text is UTF-8 by its type: the library converts it to the native form (UTF-16 on Windows)
// and copies it byte for byte where the native form is UTF-8 already.
std::filesystem::path path_from_utf8(std::string_view text)
{
    try {
        return from_u8(text);
    } catch (const std::system_error&) {
        // Only a conversion to UTF-16 refuses malformed bytes. Such a name cannot be on a Windows
        // disk: it becomes one with U+FFFD in their place, which names no file, instead of an
        // exception out of every caller.
        return from_u8(::utf8::sanitize(text));
    }
}

std::string utf8_of(const std::filesystem::path& path)
{
    std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::size_t extension_start(std::string_view file_name, LeadingDots leading_dots)
{
    const std::size_t dot = file_name.find_last_of('.');
    if (dot == std::string_view::npos || leading_dots == LeadingDots::MayStartExtension)
        return dot;
    const std::size_t first = file_name.find_first_not_of('.');
    return first != std::string_view::npos && dot > first ? dot : std::string_view::npos;
}

std::string lower_extension(std::string_view file_name, LeadingDots leading_dots)
{
    const std::size_t dot = extension_start(file_name, leading_dots);
    std::string extension(dot == std::string_view::npos ? std::string_view() : file_name.substr(dot));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

} // namespace util
