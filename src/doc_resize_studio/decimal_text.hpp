#pragma once
// Reading numbers that the operator types: decimal with sign, fraction and exponent, surrounded by
// blanks; "inf" and "nan" read as such (callers decide what they mean).
#include <optional>
#include <string_view>

namespace doc_resize {

std::optional<double> parse_decimal(std::string_view text);

// A whole-number field: a decimal number truncated toward zero ("300.7" and "3e2" read as 300);
// absent when empty, not a number, or beyond the range of int.
std::optional<int> parse_whole_number(std::string_view text);

} // namespace doc_resize
