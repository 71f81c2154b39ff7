#pragma once
// Inside imaging: the Gaussian blur with a last step folded into its vertical pass, for the
// operations that only ever read a blurred value beside the original one at the same place (the
// unsharp mask, the blend with the blurred image). Each blurred row is used while it is in the cache
// instead of a whole blurred image being made and read back: a fresh image of a face photo costs
// its pages and a pass more than the step itself.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <array>

namespace imaging::detail {

struct BlurFinish {
    enum class Kind {
        Blurred, // the blurred value as it is
        Blend,   // (original × (256 − weight) + blurred × weight + 128) >> 8
        Unsharp, // blurred + offsets[original − blurred + 255], clipped; alpha keeps the original's
    };
    Kind kind = Kind::Blurred;
    unsigned weight = 256;
    const std::array<int, 511>* offsets = nullptr;
};

// gaussian_blur's result, each value then finished as `finish` says from the blurred value and the
// image's own value at the same place. radius ≤ 0 or an empty image gives a copy of the image, as
// each finish does when the blurred value is the value itself.
util::Result<Image> finished_blur(const Image& image, double radius, const BlurFinish& finish);

} // namespace imaging::detail
