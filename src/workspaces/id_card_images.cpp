#include "workspaces/id_card_images.hpp"

#include "imaging/draw.hpp"
#include "imaging/pixel_maps.hpp"
#include "workspaces/card_tightening.hpp"

#include <algorithm>
#include <cmath>

namespace kestrolane {

util::Result<imaging::Image> tight_card(const imaging::Image& region, int ink_at_most, int inset)
{
    std::optional<imaging::Box> box = ink_box(region, ink_at_most);
    if (!box)
        return region.copy();
    imaging::Box card { box->left + inset, box->top + inset, box->right - inset, box->bottom - inset };
    // An empty card would reach the previews and the print sheets as an image of no pixels.
    if (card.width() <= 0 || card.height() <= 0)
        return util::Result<imaging::Image>::failure(
            "The card's ink covers only " + std::to_string(box->width()) + " x " + std::to_string(box->height()) + " pixels.");
    return imaging::crop(region, card);
}

int card_corner_radius(imaging::Size size)
{
    return static_cast<int>(std::trunc(std::max(size.width, size.height) * 0.04));
}

imaging::Image round_card_corners(const imaging::Image& img, imaging::Color background)
{
    imaging::Image mask = imaging::new_image(img.width(), img.height(), imaging::Mode::L, { 0, 0, 0 });
    // Both corner points inclusive: the shape's right and bottom edges lie one pixel past the image,
    // so the arcs there end one pixel further out than those at the left and the top.
    imaging::draw_rounded_rectangle(mask, { 0, 0, img.width(), img.height() }, card_corner_radius({ img.width(), img.height() }),
        { .fill = imaging::Color { 255, 255, 255 } });
    imaging::Image card = imaging::new_image(img.width(), img.height(), imaging::Mode::RGB, background);
    (void)imaging::paste(card, imaging::convert(img, imaging::Mode::RGB), mask, 0, 0);
    return card;
}

util::Result<imaging::Image> letterbox_preview(const imaging::Image& source, imaging::Size canvas, int margin,
    imaging::Color background)
{
    auto shrunk = imaging::thumbnail(imaging::convert(source, imaging::Mode::RGB), canvas.width - 2 * margin, canvas.height - 2 * margin);
    if (!shrunk)
        return shrunk.error();
    imaging::Image preview = imaging::new_image(canvas.width, canvas.height, imaging::Mode::RGB, background);
    imaging::paste(preview, *shrunk, (canvas.width - shrunk->width()) / 2, (canvas.height - shrunk->height()) / 2);
    return preview;
}

imaging::Box fixed_photo_box(imaging::Size front, const FractionBox& fractions)
{
    imaging::Box raw = fraction_box(front, fractions);
    imaging::Box box;
    box.left = std::max(0, std::min(raw.left, front.width - 2));
    box.top = std::max(0, std::min(raw.top, front.height - 2));
    box.right = std::max(box.left + 2, std::min(raw.right, front.width));
    box.bottom = std::max(box.top + 2, std::min(raw.bottom, front.height));
    return box;
}

} // namespace kestrolane
