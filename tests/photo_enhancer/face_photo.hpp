#pragma once
// A small stand-in for a card's face photo: a lit oval on a darker ground, colour that differs per
// channel, sensor noise and hard edges, with every level well inside 0..255 so that auto-contrast,
// contrast, colour, smoothing and sharpening each change something.
#include "imaging/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace testing_support {

inline imaging::Image make_face_photo(int width, int height)
{
    imaging::Image photo(width, height, imaging::Mode::RGB);
    std::uint32_t seed = 2024;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int noise = static_cast<int>(seed >> 28) - 8;
            double d = std::hypot((x - width / 2.0) / width, (y - height / 2.5) / height);
            int edge = (x * 8 / std::max(1, width)) % 3 == 0 && y > height * 3 / 4 ? 40 : 0;
            std::uint8_t* p = photo.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(190 - 200 * d) + noise - edge, 30, 220));
            p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(150 - 170 * d) + noise - edge, 30, 220));
            p[2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(120 - 110 * d) + noise, 30, 220));
        }
    return photo;
}

inline bool same_pixels(const imaging::Image& a, const imaging::Image& b)
{
    return a.width() == b.width() && a.height() == b.height() && a.mode() == b.mode() &&
        std::equal(a.data(), a.data() + a.byte_size(), b.data());
}

} // namespace testing_support
