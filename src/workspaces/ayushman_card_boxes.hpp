#pragma once
// Where an Ayushman (PM-JAY) card lies on its page, free of windows. The downloads come in two
// shapes: a wide page that holds little more than the card, and a document page (A4 and the like)
// with the card in a band across its top. The page's shape, width over height in points, tells them
// apart. Boxes are (left, top, right, bottom) in pixels, right and bottom exclusive.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "print_studio/card_pair.hpp"
#include "util/result.hpp"
#include "workspaces/card_extraction.hpp"

namespace kestrolane {

// A page at least this much wider than high is the wide layout.
inline constexpr double AYUSHMAN_WIDE_RATIO = 1.65;
// A side smaller than this, at render scale 10, is no card that would print well.
inline constexpr imaging::Size AYUSHMAN_MIN_SIDE { 300, 150 };

struct AyushmanBoxes {
    FractionBox front;
    FractionBox back;
};
inline constexpr AyushmanBoxes AYUSHMAN_WIDE_BOXES { { 0.123, 0.312, 0.484, 0.832 }, { 0.546, 0.312, 0.872, 0.832 } };
inline constexpr AyushmanBoxes AYUSHMAN_PAGE_BOXES { { 0.045, 0.006, 0.412, 0.168 }, { 0.422, 0.006, 0.924, 0.168 } };

// Width over height of a page in points; 0 for a page without height.
double ayushman_page_ratio(double page_width, double page_height);

// The fractions for a page of this size in points: the wide boxes from AYUSHMAN_WIDE_RATIO up.
const AyushmanBoxes& ayushman_boxes_for(double page_width, double page_height);

// `fractions` of an image of `size`: each edge truncated, then kept inside the image.
imaging::Box clamped_fraction_box(imaging::Size size, const FractionBox& fractions);

// The front and the back cut out of `page`, rendered from a page of `page_width` x `page_height`
// points. A side under AYUSHMAN_MIN_SIDE fails with its own text, the front tested first.
util::Result<CardPair> cut_ayushman_card(const imaging::Image& page, double page_width, double page_height);

inline constexpr const char* AYUSHMAN_FRONT_TOO_SMALL = "PM-JAY front card could not be detected at usable resolution.";
inline constexpr const char* AYUSHMAN_BACK_TOO_SMALL = "PM-JAY back panel could not be detected at usable resolution.";

} // namespace kestrolane
