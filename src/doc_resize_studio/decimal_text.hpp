#pragma once
// The resizers' whole-number fields, read by the one decimal reader (util/decimal_text.hpp).
#include "util/decimal_text.hpp"

#include <optional>
#include <string_view>

namespace doc_resize {

// A whole-number field: a decimal number truncated toward zero ("300.7" and "3e2" read as 300);
// absent when empty, not a number, or beyond the range of int.
std::optional<int> parse_whole_number(std::string_view text);

} // namespace doc_resize
