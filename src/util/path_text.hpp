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

// A file name's extension, by which the tools tell a PDF from an image. The name is one path
// component, which the caller cuts from its path by its own rule.
enum class LeadingDots {
    BelongToName,      // ".pdf" and "..pdf" have no extension (the resizers and the manual crop studio)
    MayStartExtension, // the last dot always starts one: ".pdf" is a PDF's name (the ABHA workspace)
};

// The position of the last dot that starts the extension; npos when there is none.
std::size_t extension_start(std::string_view file_name, LeadingDots leading_dots);

// The extension from that dot on, dot included, its ASCII letters in lower case; "" when there is none.
std::string lower_extension(std::string_view file_name, LeadingDots leading_dots);

} // namespace util
