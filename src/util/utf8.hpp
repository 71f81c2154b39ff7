#pragma once
// UTF-8 text helpers that count and slice by code point, never by byte, so that pictographs outside
// the Basic Multilingual Plane stay whole ("the first 25 characters of the file name").
#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// Number of code points in a UTF-8 string (a malformed byte counts as one).
std::size_t length(std::string_view text);

// The code points [start, start + count) of the text; clipped at its end.
std::string substr(std::string_view text, std::size_t start, std::size_t count = std::string_view::npos);

// The first `count` code points of the text.
inline std::string first(std::string_view text, std::size_t count) { return substr(text, 0, count); }

// The text with every malformed sequence replaced by U+FFFD.
std::string sanitize(std::string_view text);

// The text as UTF-16 in big-endian byte order, without a byte-order mark (characters outside the
// Basic Multilingual Plane as surrogate pairs); a malformed byte becomes U+FFFD.
std::string to_utf16be(std::string_view text);

// Whether the code point is white space: the ASCII blanks and controls \t to \r and \x1c to \x1f,
// NEL, and every space separator and line or paragraph separator of Unicode (no-break space,
// ideographic space and the like).
bool is_white_space(char32_t code_point);

// `text` without the white space at both ends, by the rule above. A name pasted from a web page
// often carries a no-break space, which an ASCII-only trim would keep.
std::string trim_white_space(std::string_view text);

} // namespace utf8
