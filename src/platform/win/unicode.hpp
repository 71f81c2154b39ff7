#pragma once
// Text crosses into Win32 here and nowhere else: the program's strings and paths are UTF-8, the
// system's are UTF-16. Paths also get the prefix that lifts the 260-character limit when they
// need it, so a deep folder works at every entry point without a manifest or a registry switch.
#include <string>
#include <string_view>

namespace platform::win {

// UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
std::wstring widen(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);

// A UTF-8 path as Win32 file functions take it: slashes turned to backslashes, and, when it is
// too long for the classic limit, made absolute with the \\?\ (or \\?\UNC\) prefix.
std::wstring wide_path(std::string_view path);

// A path the system gave us, as the program shows and stores it: UTF-8, without a \\?\ prefix.
std::string plain_path(std::wstring_view path);

} // namespace platform::win
