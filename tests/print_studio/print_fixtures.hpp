#pragma once
// Card images and pixel checks shared by the print sheet tests.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"

#include <array>
#include <cstdint>

namespace print_fixtures {

inline constexpr int CARD_W = 1012;
inline constexpr int CARD_H = 638;

using Rgb = std::array<int, 3>;

// A card side in one colour; a "rounded" front carries a blue band over its bottom quarter, so that
// the corner test (20 rows above the bottom edge, in the middle) finds blue at the original size,
// at print size and at every preview size alike.
inline imaging::Image card(Rgb body, bool blue_band = false, int width = CARD_W, int height = CARD_H)
{
    imaging::Image image = imaging::new_image(width, height, imaging::Mode::RGB,
        { static_cast<std::uint8_t>(body[0]), static_cast<std::uint8_t>(body[1]), static_cast<std::uint8_t>(body[2]), 255 });
    if (blue_band)
        imaging::paste(image, imaging::new_image(width, height / 4, imaging::Mode::RGB, { 30, 60, 200, 255 }), 0, height - height / 4);
    return image;
}

inline imaging::Image rounded_front() { return card({ 235, 225, 200 }, true); }
inline imaging::Image square_front() { return card({ 240, 240, 240 }); }
inline imaging::Image back_side() { return card({ 200, 230, 210 }); }

inline Rgb at(const imaging::Image& image, int x, int y)
{
    const std::uint8_t* p = image.pixel(x, y);
    return { p[0], p[1], p[2] };
}

inline bool near(const Rgb& a, const Rgb& b, int tolerance = 2)
{
    for (int c = 0; c < 3; ++c) {
        if (a[c] - b[c] > tolerance || b[c] - a[c] > tolerance)
            return false;
    }
    return true;
}

inline constexpr Rgb WHITE { 255, 255, 255 };
inline constexpr Rgb BLACK { 0, 0, 0 };
inline constexpr Rgb CUT_GREY { 153, 153, 153 };
inline constexpr Rgb GUIDE_GREY { 187, 187, 187 };

} // namespace print_fixtures
