#pragma once
// The arithmetic of cards cut to their own ink instead of at fixed page fractions: the ink box, the
// tight card inside a region and the split of one page into front and back. Free of windows; every
// box is (left, top, right, bottom) in whole pixels, right and bottom exclusive.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "print_studio/card_pair.hpp"
#include "util/result.hpp"

#include <optional>

namespace kestrolane {

// A pixel whose grey level (601-2) is at or below this is ink; above it, paper.
inline constexpr int INK_THRESHOLD = 245;
// Taken off every edge of a tight card, so that the anti-aliased rim of its border goes.
inline constexpr int TIGHT_INSET = 4;

// The smallest box holding every ink pixel of `image`; none when it holds no ink.
std::optional<imaging::Box> ink_box(const imaging::Image& image, int threshold = INK_THRESHOLD);

// `region` cut to its ink box, less TIGHT_INSET on every edge when the box is wider and taller than
// twice the inset; a copy of the whole region when it holds no ink.
imaging::Image get_tight_card(const imaging::Image& region);

// One page holding both sides, the front above the back: the page's ink box split across at half its
// height (an odd middle row goes to the back), each half tightened. A page without ink is both
// sides as it is; an ink box one row high cannot be split and fails.
util::Result<CardPair> split_ink_block(imaging::Image page);

} // namespace kestrolane
