#pragma once
// File names cross between the program's text (UTF-8, as Tk and every dialog hand them over) and
// std::filesystem::path. A path made from a narrow string is read in the system's narrow encoding:
// UTF-8 on Linux, but the ANSI code page on Windows, where a Devanagari name would come out as
// question marks. Every such crossing goes through this pair, which is the identity on Linux.
#include <filesystem>
#include <string>
#include <string_view>

namespace util {

// Malformed bytes stay as they are where names are bytes (Linux); on Windows they become U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

} // namespace util
