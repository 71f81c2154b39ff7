#include "util/decimal_text.hpp"

#include "util/utf8.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

namespace util {

std::optional<double> parse_decimal(std::string_view text, NonFinite non_finite)
{
    const std::string trimmed = utf8::trim_white_space(text);
    if (trimmed.empty())
        return std::nullopt;
    // strtod also reads hexadecimal; an operator's "0x10" is not a decimal number.
    if (trimmed.find_first_of("xX") != std::string::npos)
        return std::nullopt;
    // strtod reads the C locale's point: Tcl keeps the numeric locale at "C", and the program sets none.
    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size())
        return std::nullopt;
    if (non_finite == NonFinite::Refuse && !std::isfinite(value))
        return std::nullopt;
    return value; // out-of-range magnitudes come back as ±inf or 0, as the operator's number would
}

} // namespace util
