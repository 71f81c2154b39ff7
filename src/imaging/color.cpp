/*
 * Turns hexadecimal colour text into an opaque Color, two digits per channel; one character that
 * is not a hexadecimal digit fails the whole parse, so no half-read colour is returned.
 */
#include "imaging/color.hpp"

namespace imaging {

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

util::Result<Color> parse_hex_color(std::string_view text)
{
    while (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() < 6)
        return util::Result<Color>::failure("A colour needs six hexadecimal digits: \"" + std::string(text) + "\".");
    std::uint8_t channels[3];
    for (int i = 0; i < 3; ++i) {
        int high = hex_digit(text[2 * i]), low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return util::Result<Color>::failure("Not a hexadecimal colour: \"" + std::string(text) + "\".");
        // The first digit of a pair weighs 16: "1f" gives 1 × 16 + 15 = 31, and "ff" gives 255,
        // the most a byte holds.
        channels[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Color { channels[0], channels[1], channels[2], 255 };
}

} // namespace imaging
