#include "util/path_text.hpp"

namespace util {

// char8_t text is UTF-8 by its type: the library converts it to the native form (UTF-16 on Windows)
// and copies it byte for byte where the native form is UTF-8 already.
std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string utf8_of(const std::filesystem::path& path)
{
    std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

} // namespace util
