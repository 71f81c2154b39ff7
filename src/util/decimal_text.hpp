#pragma once
// Reading numbers that the operator types: the usual decimal notation (optional sign, digits with an
// optional point, optional exponent as in 3.5e0), white space around it ignored (utf8::is_white_space:
// a number pasted from a web page may carry a no-break space); a comma is no decimal separator and
// hexadecimal is no decimal number. One reader for every field, so that the fields agree.
#include <optional>
#include <string_view>

namespace util {

// What becomes of "inf", "nan" and magnitudes beyond double's range (which read as ±inf; those too
// small read as 0 or a subnormal number).
enum class NonFinite {
    Keep,   // read as such: the caller decides what they mean
    Refuse, // nothing, as for any text that is no number
};

// The number in `text`; nothing for "", letters, a decimal comma, and for the non-finite values as
// `non_finite` says.
std::optional<double> parse_decimal(std::string_view text, NonFinite non_finite);

} // namespace util
