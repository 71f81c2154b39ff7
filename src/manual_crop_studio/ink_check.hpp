#pragma once
// Whether an image carries anything printed: a page rendered from damaged content, or a crop dragged
// over blank paper, comes out white and must never become a card.
#include "imaging/image.hpp"

namespace manual_crop {

// A channel at or below this level is ink, not paper (JPEG noise on white stays well above it).
inline constexpr int INK_LEVEL = 235;

// True when at least one pixel in ten thousand (and at least one) has a channel at or below INK_LEVEL.
// FIXME: one ink check for every tool once the PDF layer offers its own.
bool holds_ink(const imaging::Image& image);

} // namespace manual_crop
