/*
 * Cuts the front and back of a card out of a rendered page, with boxes picked by the page's shape.
 * The size in points only picks the layout; the chosen fractions are then scaled to the pixels of
 * the rendered image. Both boxes are clamped and measured before either is cropped, so a failure
 * yields no half-made pair.
 */
#include "workspaces/ayushman_card_boxes.hpp"

#include "imaging/pixel_maps.hpp"

#include <algorithm>

namespace kestrolane {

double ayushman_page_ratio(double page_width, double page_height)
{
    return page_height == 0 ? 0 : page_width / page_height;
}

// A ratio of exactly 1.65 takes the wide boxes. A page without height has ratio 0 and so takes the
// page boxes, as does A4 with 595 / 842 = 0.71.
const AyushmanBoxes& ayushman_boxes_for(double page_width, double page_height)
{
    return ayushman_page_ratio(page_width, page_height) >= AYUSHMAN_WIDE_RATIO ? AYUSHMAN_WIDE_BOXES : AYUSHMAN_PAGE_BOXES;
}

// Clamping a box that lies wholly outside the image leaves it with zero or negative width or
// height, which the size test in cut_ayushman_card then refuses.
imaging::Box clamped_fraction_box(imaging::Size size, const FractionBox& fractions)
{
    imaging::Box box = fraction_box(size, fractions);
    box.left = std::max(0, box.left);
    box.top = std::max(0, box.top);
    box.right = std::min(size.width, box.right);
    box.bottom = std::min(size.height, box.bottom);
    return box;
}

util::Result<CardPair> cut_ayushman_card(const imaging::Image& page, double page_width, double page_height)
{
    const AyushmanBoxes& fractions = ayushman_boxes_for(page_width, page_height);
    const imaging::Size size { page.width(), page.height() };
    const imaging::Box front = clamped_fraction_box(size, fractions.front);
    const imaging::Box back = clamped_fraction_box(size, fractions.back);
    // The sizes are judged before anything is cut, so that a page too small to hold a card says so
    // rather than failing on a box without area.
    auto too_small = [](const imaging::Box& box) {
        return box.width() < AYUSHMAN_MIN_SIDE.width || box.height() < AYUSHMAN_MIN_SIDE.height;
    };
    if (too_small(front))
        return util::Error { AYUSHMAN_FRONT_TOO_SMALL };
    if (too_small(back))
        return util::Error { AYUSHMAN_BACK_TOO_SMALL };
    auto front_img = imaging::crop(page, front);
    if (!front_img)
        return front_img.error();
    auto back_img = imaging::crop(page, back);
    if (!back_img)
        return back_img.error();
    auto rgb = [](imaging::Image side) { return side.mode() == imaging::Mode::RGB ? std::move(side) : imaging::convert(side, imaging::Mode::RGB); };
    return CardPair { rgb(std::move(*front_img)), rgb(std::move(*back_img)) };
}

} // namespace kestrolane
