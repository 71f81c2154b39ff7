#pragma once
// The image arithmetic of the ID card workspaces (PAN card, Voter ID), free of windows: a side cut at
// fixed fractions tightened to its ink, the rounded look of a PVC card, the letterboxed preview and the
// fixed photo box. Boxes are (left, top, right, bottom) in pixels, right and bottom exclusive.
#include "imaging/color.hpp"
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"
#include "workspaces/card_extraction.hpp"

namespace kestrolane {

// The card inside `region`: the smallest box holding every pixel whose grey level is at most
// `ink_at_most`, less `inset` pixels on each side; a copy of the whole region when it holds no ink.
// An ink box too small to give up its inset leaves no card and fails.
util::Result<imaging::Image> tight_card(const imaging::Image& region, int ink_at_most, int inset);

// The corner radius of a card of `size`: its longer side times 0.04, truncated.
int card_corner_radius(imaging::Size size);

// A new RGB image of `img` with its corners cut to quarter circles of card_corner_radius and filled
// with `background`; the edge is hard (no smoothing). A radius of 0 leaves the corners square.
imaging::Image round_card_corners(const imaging::Image& img, imaging::Color background);

// A new RGB image of `canvas` filled with `background`, `source` shrunk (never enlarged) with its
// proportions to fit the canvas less `margin` on each side, and centred on it (offsets rounded down).
util::Result<imaging::Image> letterbox_preview(const imaging::Image& source, imaging::Size canvas, int margin,
    imaging::Color background);

// The photo box at fixed fractions of a front of `front`: each edge truncated, then kept at least
// 2 pixels wide and high and starting inside the front. It may reach past a front under 2 pixels.
imaging::Box fixed_photo_box(imaging::Size front, const FractionBox& fractions);

} // namespace kestrolane
