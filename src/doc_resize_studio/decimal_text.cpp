#include "doc_resize_studio/decimal_text.hpp"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace doc_resize {

std::optional<double> parse_decimal(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    // strtod also reads hexadecimal; an operator's "0x10" is not a decimal number.
    if (text.find_first_of("xX") != std::string_view::npos)
        return std::nullopt;
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value; // out-of-range magnitudes come back as ±inf or 0, as the operator's number would
}

std::optional<int> parse_whole_number(std::string_view text)
{
    auto value = parse_decimal(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    double whole = std::trunc(*value);
    if (whole < INT_MIN || whole > INT_MAX)
        return std::nullopt;
    return static_cast<int>(whole);
}

} // namespace doc_resize
