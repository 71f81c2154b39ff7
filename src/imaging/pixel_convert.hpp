#pragma once
// Converting single pixels between the three modes; internal to the imaging layer.
#include "imaging/color.hpp"
#include "imaging/image.hpp"

#include <cstdint>

namespace imaging::detail {

// Writes the pixel `source` (of mode `from`) into `target` (of mode `to`): grey is spread over the
// colours, colours go to grey with the 601-2 weights, alpha is dropped or made opaque.
inline void convert_pixel(const std::uint8_t* source, Mode from, std::uint8_t* target, Mode to)
{
    if (from == Mode::L) {
        target[0] = source[0];
        if (to != Mode::L) {
            target[1] = target[2] = source[0];
            if (to == Mode::RGBA)
                target[3] = 255;
        }
        return;
    }
    if (to == Mode::L) {
        target[0] = grey_level(source[0], source[1], source[2]);
        return;
    }
    target[0] = source[0];
    target[1] = source[1];
    target[2] = source[2];
    if (to == Mode::RGBA)
        target[3] = from == Mode::RGBA ? source[3] : 255;
}

// The channel values of `color` in mode `mode` (L takes its grey level).
inline void color_to_pixel(Color color, Mode mode, std::uint8_t* target)
{
    const std::uint8_t rgba[4] = { color.r, color.g, color.b, color.a };
    convert_pixel(rgba, Mode::RGBA, target, mode);
}

} // namespace imaging::detail
