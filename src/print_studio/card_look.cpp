#include "print_studio/card_look.hpp"

#include "imaging/draw.hpp"
#include "imaging/geometry.hpp"

#include <algorithm>
#include <cstring>

namespace kestrolane {

std::string_view corner_look_name(CornerLook look) { return look == CornerLook::Curve ? "curve" : "rectangle"; }

int card_curve_radius(int width, int height) { return static_cast<int>(0.04 * std::max(width, height)); }

void draw_card_curve(imaging::Image& target, imaging::Box card, int border_px)
{
    int x = card.left - border_px, y = card.top - border_px;
    int w = card.width() + 2 * border_px, h = card.height() + 2 * border_px;
    int radius = card_curve_radius(w, h);
    imaging::draw_rectangle(target, { x, y, x + w - 1, y + h - 1 }, { .fill = std::nullopt, .outline = imaging::kWhite, .width = border_px });

    // The two-level mask of the rounded shape over (0, 0)-(w, h), reaching one pixel past the last
    // column and row. Laying the margined card through it onto white equals whitening what lies
    // outside the mask, which touches only the four corners instead of blending the whole card.
    // Only the mask's rows that lie on the target are made: a page drawn a band at a time asks for
    // a few rows of the card at each call.
    int first = std::clamp(-y, 0, h), last = std::clamp(target.height() - y, first, h);
    imaging::Image mask = imaging::new_image(w, last - first, imaging::Mode::L, imaging::kBlack);
    imaging::draw_rounded_rectangle(mask, { 0, -first, w, h - first }, radius, { .fill = imaging::kWhite, .outline = std::nullopt, .width = 1 });
    for (int row = first; row < last; ++row) {
        const std::uint8_t* inside = mask.row(row - first);
        int left = 0, right = w - 1;
        while (left < w && inside[left] == 0)
            ++left;
        while (right >= left && inside[right] == 0)
            --right;
        if (left > 0)
            imaging::draw_line(target, x, y + row, x + left - 1, y + row, imaging::kWhite);
        if (right < w - 1)
            imaging::draw_line(target, x + right + 1, y + row, x + w - 1, y + row, imaging::kWhite);
    }

    int offset = border_px / 2;
    imaging::draw_rounded_rectangle(target, { x + offset, y + offset, x + w - 1 - offset, y + h - 1 - offset }, radius,
        { .fill = std::nullopt, .outline = imaging::kBlack, .width = border_px });
}

void draw_card_frame(imaging::Image& target, imaging::Box card, int border_px)
{
    int x = card.left - border_px, y = card.top - border_px;
    int w = card.width() + 2 * border_px, h = card.height() + 2 * border_px;
    imaging::draw_rectangle(target, { x, y, x + w - 1, y + h - 1 }, { .fill = std::nullopt, .outline = imaging::kBlack, .width = border_px });
}

namespace {

imaging::Image with_look(const imaging::Image& card_img, int border_px, void (*draw_look)(imaging::Image&, imaging::Box, int))
{
    imaging::Image out(card_img.width() + 2 * border_px, card_img.height() + 2 * border_px, imaging::Mode::RGB);
    imaging::paste(out, card_img, border_px, border_px);
    draw_look(out, { border_px, border_px, border_px + card_img.width(), border_px + card_img.height() }, border_px);
    return out;
}

} // namespace

imaging::Image apply_card_curve(const imaging::Image& card_img, int border_px) { return with_look(card_img, border_px, draw_card_curve); }

imaging::Image apply_card_frame(const imaging::Image& card_img, int border_px) { return with_look(card_img, border_px, draw_card_frame); }

void draw_dashed_line(imaging::Image& image, int x1, int y1, int x2, int y2, int dash_len, imaging::Color color, int line_width)
{
    if (dash_len <= 0)
        return;
    if (y1 == y2) {
        for (int x = x1; x < x2; x += 2 * dash_len)
            imaging::draw_line(image, x, y1, std::min(x + dash_len, x2), y1, color, line_width);
    } else if (x1 == x2) {
        for (int y = y1; y < y2; y += 2 * dash_len)
            imaging::draw_line(image, x1, y, x1, std::min(y + dash_len, y2), color, line_width);
    }
}

} // namespace kestrolane
