#pragma once
// The arithmetic of the ABHA card workspace, free of windows: the white paper cut away round a card,
// and one picture holding both sides of a card (stacked, or side by side) divided into its front and
// its back. Boxes are (left, top, right, bottom) in pixels, right and bottom exclusive; grey levels are
// the ITU-R 601-2 conversion.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <optional>

namespace kestrolane {

// The RGB image cropped to its content (every pixel darker than grey 245, i.e. more than 10 levels
// from white) widened by max(3, shorter side × 0.004) on each side and clamped to the image; the
// whole image as RGB when it holds no content.
util::Result<imaging::Image> trim_white(const imaging::Image& img);

// The first row of the back of a stacked card: the top row of the whitest band of three rows between
// 35 % and 65 % of the height, the upper band winning a tie; height // 2 when that range is empty.
int find_split_y(const imaging::Image& img);

struct SplitSides {
    imaging::Image front;
    std::optional<imaging::Image> back; // none when the picture could not be divided
};

// The picture trimmed, then divided at find_split_y when it is taller than 1.12 × its width, or
// down the middle when it is wider than 1.15 × its height, each side trimmed again; otherwise the
// trimmed picture as the front alone. Takes the picture, which is released once the sides are cut
// from it: at most the picture and its two sides are held at once.
util::Result<SplitSides> split_combined_image(imaging::Image img);

} // namespace kestrolane
