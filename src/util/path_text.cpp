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

} // namespace util
