/*
 * Narrows a parsed decimal to int, giving no value instead of a wrapped one.
 */
#include "doc_resize_studio/decimal_text.hpp"

#include <climits>
#include <cmath>

namespace doc_resize {

std::optional<int> parse_whole_number(std::string_view text)
{
    auto value = util::parse_decimal(text, util::NonFinite::Refuse);
    if (!value)
        return std::nullopt;
    double whole = std::trunc(*value);
    // Checked while still a double, because casting an out-of-range value is undefined.
    if (whole < INT_MIN || whole > INT_MAX)
        return std::nullopt;
    return static_cast<int>(whole);
}

} // namespace doc_resize
