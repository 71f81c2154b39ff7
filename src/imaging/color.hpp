#pragma once
// Colours as the tools name them: "#rrggbb" texts and plain (r, g, b, a) values.
#include "util/result.hpp"

#include <cstdint>
#include <string_view>

namespace imaging {

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    friend bool operator==(const Color&, const Color&) = default;
};

constexpr Color kWhite { 255, 255, 255, 255 };
constexpr Color kBlack { 0, 0, 0, 255 };

// Reads "#rrggbb": every leading '#' is dropped, characters 1-2, 3-4 and 5-6 are the hexadecimal red,
// green and blue (either letter case), anything after the sixth is ignored; fewer than six digits fail.
util::Result<Color> parse_hex_color(std::string_view text);

// The ITU-R 601-2 luma of a colour, rounded to the nearest level.
inline std::uint8_t grey_level(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // 19595 + 38470 + 7471 = 65536, so white stays 255 and the weights are 0.299, 0.587 and 0.114.
    return static_cast<std::uint8_t>((r * 19595u + g * 38470u + b * 7471u + 32768u) >> 16);
}

} // namespace imaging
