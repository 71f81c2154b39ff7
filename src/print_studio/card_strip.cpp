#include "print_studio/card_strip.hpp"

#include "imaging/geometry.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <new>

namespace kestrolane {
namespace {

// Sizes at print resolution, 600 dpi, beside the card's own (card_look.hpp).
constexpr int PAD = 40;
constexpr int GAP = 50;
constexpr imaging::Color GUIDE_COLOR { 0xbb, 0xbb, 0xbb, 255 };

// The colour test's point lies this many rows above the front's bottom edge.
constexpr int TEST_ROW_FROM_BOTTOM = 20;
// Card types that count as rounded cards in single mode when the colour test finds none.
constexpr std::array<std::string_view, 4> ROUNDED_CARD_TYPES = { "mahaid", "ayushman", "eshram", "smartcard" };

int floor_div(int n, double s) { return static_cast<int>(std::floor(n / s)); }

std::string lower_case(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The colour test on the card that lies at `card` in `image`.
bool passes_colour_test(const imaging::Image& image, imaging::Box card)
{
    // A grey image has one value per pixel: it carries no colour to test.
    if (image.empty() || image.mode() == imaging::Mode::L || card.width() < 1)
        return false;
    int x = card.left + card.width() / 2, y = card.top + card.height() - TEST_ROW_FROM_BOTTOM;
    if (y < card.top || y >= image.height() || x >= image.width())
        return false;
    const std::uint8_t* pixel = image.pixel(x, y);
    int r = pixel[0], g = pixel[1], b = pixel[2];
    return b > r + 30 && b > g + 10;
}

CornerLook corner_look(const imaging::Image& image, imaging::Box card, SheetMode mode, std::string_view card_type)
{
    if (passes_colour_test(image, card))
        return CornerLook::Curve;
    if (mode == SheetMode::Single) {
        std::string type = lower_case(card_type);
        if (std::find(ROUNDED_CARD_TYPES.begin(), ROUNDED_CARD_TYPES.end(), type) != ROUNDED_CARD_TYPES.end())
            return CornerLook::Curve;
    }
    return CornerLook::Rectangle;
}

} // namespace

StripGeometry strip_geometry(double s)
{
    StripGeometry g;
    g.cw = floor_div(CARD_W_PX, s);
    g.ch = floor_div(CARD_H_PX, s);
    g.border_px = std::max(2, floor_div(CARD_BORDER_PX, s));
    g.pad = floor_div(PAD, s);
    g.gap = floor_div(GAP, s);
    g.framed_w = g.cw + 2 * g.border_px;
    g.framed_h = g.ch + 2 * g.border_px;
    g.strip_w = g.pad + g.framed_w + g.gap + g.framed_w + g.pad;
    g.strip_h = g.pad + g.framed_h + g.pad;
    g.back_x = g.pad + g.framed_w + g.gap;
    g.center_x = g.pad + g.framed_w + g.gap / 2;
    g.dash_len = std::max(2, floor_div(CUT_DASH_PX, s));
    g.line_width = std::max(1, floor_div(CUT_LINE_WIDTH_PX, s));
    g.radius = card_curve_radius(g.framed_w, g.framed_h);
    return g;
}

CornerLook detect_card_shape(const imaging::Image& front_img, SheetMode mode, std::string_view card_type)
{
    return corner_look(front_img, { 0, 0, front_img.width(), front_img.height() }, mode, card_type);
}

util::Status draw_card_strip(imaging::Image& target, int x, int y, const imaging::Image& front, const imaging::Image& back, double s,
    SheetMode mode, std::string_view card_type)
{
    StripGeometry g = strip_geometry(s);
    imaging::Box front_box { x + g.pad + g.border_px, y + g.pad + g.border_px, 0, 0 };
    front_box.right = front_box.left + g.cw;
    front_box.bottom = front_box.top + g.ch;
    imaging::Box back_box { front_box.left + g.back_x - g.pad, front_box.top, front_box.right + g.back_x - g.pad, front_box.bottom };
    if (util::Status placed = imaging::resize_into(front, target, front_box, imaging::Resample::Lanczos); !placed)
        return placed;
    if (util::Status placed = imaging::resize_into(back, target, back_box, imaging::Resample::Lanczos); !placed)
        return placed;
    // The back always takes the look decided on the front.
    auto draw_look = corner_look(target, front_box, mode, card_type) == CornerLook::Curve ? draw_card_curve : draw_card_frame;
    draw_look(target, front_box, g.border_px);
    draw_look(target, back_box, g.border_px);
    // The guide line spans only the band of the cards, not the strip's margins.
    draw_dashed_line(target, x + g.center_x, y + g.pad, x + g.center_x, y + g.pad + g.framed_h, g.dash_len, GUIDE_COLOR, g.line_width);
    return {};
}

util::Result<imaging::Image> create_card_strip(const imaging::Image& front, const imaging::Image& back, double s, SheetMode mode,
    std::string_view card_type)
{
    try {
        StripGeometry g = strip_geometry(s);
        imaging::Image strip = imaging::new_image(g.strip_w, g.strip_h, imaging::Mode::RGB, imaging::kWhite);
        if (util::Status drawn = draw_card_strip(strip, 0, 0, front, back, s, mode, card_type); !drawn)
            return drawn.error();
        return strip;
    } catch (const std::bad_alloc&) {
        return util::Result<imaging::Image>::failure("Not enough memory for the card strip.");
    }
}

} // namespace kestrolane
