/*
 * Lays out a front and a back side by side as one strip and draws it whole or in bands of rows.
 * One divisor scales the geometry, so 1 gives the print size and larger values give smaller
 * previews. PlacedStrip::place fixes the boxes, resamples the sides that cannot be done in parts,
 * and settles one corner look for both; draw then paints the rows that fall on a given band. The
 * drawing reads the source images through pointers, so they must outlive the placed strip.
 * create_card_strip and draw_card_strip run both steps for a single target.
 */
#include "print_studio/card_strip.hpp"

#include "imaging/geometry.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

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

// Rounds down instead of to nearest: 1312 / 14 = 93.7 gives 93. The divisor must not be zero.
int floor_div(int n, double s) { return static_cast<int>(std::floor(n / s)); }

std::string lower_case(std::string_view text)
{
    std::string lower(text);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF, which a plain char may hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

struct TestPoint {
    int x = 0, y = 0;
};

// Where the colour test looks on a card that lies at `card`: none on a card too small for it.
std::optional<TestPoint> colour_test_point(imaging::Box card)
{
    if (card.width() < 1)
        return std::nullopt;
    // On a 2112 × 1312 card at the origin this is (1056, 1292): the middle column, 20 rows up. A
    // card under 20 rows high puts the point above its top and gets none.
    int x = card.left + card.width() / 2, y = card.top + card.height() - TEST_ROW_FROM_BOTTOM;
    if (y < card.top)
        return std::nullopt;
    return TestPoint { x, y };
}

// Reads three bytes in R, G, B order, so a single-channel pixel must not be passed. Both margins
// are strict: with r = 100 and g = 120, b = 131 passes and b = 130 does not.
bool clearly_blue(const std::uint8_t* pixel)
{
    int r = pixel[0], g = pixel[1], b = pixel[2];
    return b > r + 30 && b > g + 10;
}

// The colour test on the card that lies at `card` in `image`.
bool passes_colour_test(const imaging::Image& image, imaging::Box card)
{
    // A grey image has one value per pixel: it carries no colour to test.
    if (image.empty() || image.mode() == imaging::Mode::L)
        return false;
    std::optional<TestPoint> point = colour_test_point(card);
    // The card box may reach past the image, so the point is checked against the image's size
    // before its pixel is read.
    if (!point || point->y >= image.height() || point->x >= image.width())
        return false;
    return clearly_blue(image.pixel(point->x, point->y));
}

// Blue wins in either mode. The card type counts only in single mode and regardless of case, so
// "MahaID" gives Curve there but Rectangle on a multi sheet.
CornerLook look_of(bool blue, SheetMode mode, std::string_view card_type)
{
    if (blue)
        return CornerLook::Curve;
    if (mode == SheetMode::Single) {
        std::string type = lower_case(card_type);
        if (std::find(ROUNDED_CARD_TYPES.begin(), ROUNDED_CARD_TYPES.end(), type) != ROUNDED_CARD_TYPES.end())
            return CornerLook::Curve;
    }
    return CornerLook::Rectangle;
}

CornerLook corner_look(const imaging::Image& image, imaging::Box card, SheetMode mode, std::string_view card_type)
{
    return look_of(passes_colour_test(image, card), mode, card_type);
}

// Whether a side is resampled band by band, with the pixels resize_into would give.
bool drawn_in_bands(const imaging::Image& side, imaging::Box box)
{
    return imaging::resizes_in_parts(side, { box.width(), box.height() }, imaging::Mode::RGB);
}

} // namespace

// Each size is floored on its own and the totals are summed from the floored parts, so the pieces
// add up exactly. With s = 14: cw 150, ch 93, border 2, pad 2, gap 3, hence framed_w 154, strip_w
// 2 + 154 + 3 + 154 + 2 = 315 and strip_h 2 + 97 + 2 = 101.
StripGeometry strip_geometry(double s)
{
    StripGeometry g;
    g.cw = floor_div(CARD_W_PX, s);
    g.ch = floor_div(CARD_H_PX, s);
    // The minimum keeps the frame visible in previews, where 6 / 14 would floor to 0; the dash
    // length and line width below have minimums for the same reason.
    g.border_px = std::max(2, floor_div(CARD_BORDER_PX, s));
    g.pad = floor_div(PAD, s);
    g.gap = floor_div(GAP, s);
    g.framed_w = g.cw + 2 * g.border_px;
    g.framed_h = g.ch + 2 * g.border_px;
    g.strip_w = g.pad + g.framed_w + g.gap + g.framed_w + g.pad;
    g.strip_h = g.pad + g.framed_h + g.pad;
    // Measured from the strip's left edge to the back's frame, not to its picture: 40 + 2124 + 50
    // = 2214 at full size.
    g.back_x = g.pad + g.framed_w + g.gap;
    g.center_x = g.pad + g.framed_w + g.gap / 2;
    g.dash_len = std::max(2, floor_div(CUT_DASH_PX, s));
    g.line_width = std::max(1, floor_div(CUT_LINE_WIDTH_PX, s));
    g.radius = card_curve_radius(g.framed_w, g.framed_h);
    return g;
}

// Tests the image at its own pixel size, while PlacedStrip::place tests the card as resampled for
// the layout.
CornerLook detect_card_shape(const imaging::Image& front_img, SheetMode mode, std::string_view card_type)
{
    return corner_look(front_img, { 0, 0, front_img.width(), front_img.height() }, mode, card_type);
}

util::Result<PlacedStrip> PlacedStrip::place(const imaging::Image& front, const imaging::Image& back, int x, int y, double s, SheetMode mode,
    std::string_view card_type)
{
    using Placed = util::Result<PlacedStrip>;
    PlacedStrip strip;
    StripGeometry& g = strip.m_geometry = strip_geometry(s);
    strip.m_x = x;
    strip.m_y = y;
    imaging::Box front_box { x + g.pad + g.border_px, y + g.pad + g.border_px, 0, 0 };
    front_box.right = front_box.left + g.cw;
    front_box.bottom = front_box.top + g.ch;
    // front_box.left already contains the pad that back_x also counts, so one pad is taken off. At
    // full size with x = 0 the front starts at 46 and the back at 46 + 2214 - 40 = 2220.
    imaging::Box back_box { front_box.left + g.back_x - g.pad, front_box.top, front_box.right + g.back_x - g.pad, front_box.bottom };
    strip.m_front = { &front, {}, front_box };
    strip.m_back = { &back, {}, back_box };
    if (front.empty() || back.empty())
        return Placed::failure("An empty image cannot be resized.");
    // A divisor above 1312 floors the card's height to 0.
    if (g.cw < 1 || g.ch < 1)
        return Placed::failure("A resized image needs at least one pixel each way.");
    if (util::Status prepared = prepare(strip.m_front); !prepared)
        return prepared.error();
    if (util::Status prepared = prepare(strip.m_back); !prepared)
        return prepared.error();

    // The back always takes the look decided on the front, tested on the front as it lies on the
    // page: the one pixel of it resampled alone where the bands resample the front.
    bool blue = false;
    // The point is relative to the resampled card, not the page. When the card is too low to have
    // one, blue stays false and the mode and card type decide alone.
    if (std::optional<TestPoint> point = colour_test_point({ 0, 0, g.cw, g.ch })) {
        if (!strip.m_front.resized.empty()) {
            blue = clearly_blue(strip.m_front.resized.pixel(point->x, point->y));
        } else {
            imaging::Image pixel = imaging::Image::for_overwrite(1, 1, imaging::Mode::RGB);
            if (util::Status drawn = imaging::resize_part_into(front, { g.cw, g.ch }, { point->x, point->y, point->x + 1, point->y + 1 }, pixel, 0, 0);
                !drawn)
                return drawn.error();
            blue = clearly_blue(pixel.data());
        }
    }
    strip.m_look = look_of(blue, mode, card_type);
    return strip;
}

// Leaving `resized` empty is the signal that a side is resampled during drawing; place and
// draw_side both branch on it. Otherwise the finished side is kept, so later bands only copy rows.
util::Status PlacedStrip::prepare(Side& side)
{
    if (drawn_in_bands(*side.source, side.box))
        return {};
    imaging::Image resized = imaging::Image::for_overwrite(side.box.width(), side.box.height(), imaging::Mode::RGB);
    if (util::Status placed = imaging::resize_into(*side.source, resized, { 0, 0, side.box.width(), side.box.height() }, imaging::Resample::Lanczos);
        !placed)
        return placed;
    side.resized = std::move(resized);
    return {};
}

void PlacedStrip::draw_side(const Side& side, imaging::Image& band, int first_row) const
{
    // Page rows shared by the side and the band, end excluded: a side on rows 46 to 1358 and a
    // band of 100 rows from 1300 give 1300 to 1358.
    int from = std::max(side.box.top, first_row), to = std::min(side.box.bottom, first_row + band.height());
    if (from >= to)
        return;
    if (side.resized.empty()) {
        // Fails only as memory runs out (the strip was placed to suit it), as the drawing may throw.
        if (!imaging::resize_part_into(*side.source, { side.box.width(), side.box.height() },
                { 0, from - side.box.top, side.box.width(), to - side.box.top }, band, side.box.left, from - first_row))
            throw std::bad_alloc();
        return;
    }
    std::size_t bytes = side.resized.stride();
    // Copies raw rows without a bounds check, so the band must be RGB and wide enough for the
    // whole side.
    for (int y = from; y < to; ++y)
        std::memcpy(band.pixel(side.box.left, y - first_row), side.resized.row(y - side.box.top), bytes);
}

void PlacedStrip::draw(imaging::Image& band, int first_row) const
{
    if (bottom() <= first_row || top() >= first_row + band.height())
        return;
    const StripGeometry& g = m_geometry;
    // The pictures go down before the looks, because the rounded look whitens the card's corners
    // and would be painted over otherwise.
    draw_side(m_front, band, first_row);
    draw_side(m_back, band, first_row);
    auto draw_look = m_look == CornerLook::Curve ? draw_card_curve : draw_card_frame;
    // Moves a page box into band rows. Its top may become negative when the card began in an
    // earlier band; the looks clip at the band's edges.
    auto on_band = [first_row](imaging::Box box) { return imaging::Box { box.left, box.top - first_row, box.right, box.bottom - first_row }; };
    draw_look(band, on_band(m_front.box), g.border_px);
    draw_look(band, on_band(m_back.box), g.border_px);
    // The guide line spans only the band of the cards, not the strip's margins.
    int y = m_y - first_row;
    // The dashes are counted from the strip's own top, even when that lies above the band, so the
    // pattern continues unbroken from one band to the next.
    draw_dashed_line(band, m_x + g.center_x, y + g.pad, m_x + g.center_x, y + g.pad + g.framed_h, g.dash_len, GUIDE_COLOR, g.line_width);
}

util::Status draw_card_strip(imaging::Image& target, int x, int y, const imaging::Image& front, const imaging::Image& back, double s,
    SheetMode mode, std::string_view card_type)
{
    util::Result<PlacedStrip> strip = PlacedStrip::place(front, back, x, y, s, mode, card_type);
    if (!strip)
        return strip.error();
    StripGeometry g = strip_geometry(s);
    int left = x + g.pad + g.border_px, top = y + g.pad + g.border_px;
    // Checked before drawing because draw_side copies rows unchecked. The test covers the two
    // pictures only, from the front's left to the back's right edge; frames may overhang and are
    // clipped.
    if (left < 0 || top < 0 || left + g.back_x - g.pad + g.cw > target.width() || top + g.ch > target.height())
        return util::Status::failure("The image does not fit where it was to be placed.");
    strip->draw(target, 0);
    return {};
}

util::Result<imaging::Image> create_card_strip(const imaging::Image& front, const imaging::Image& back, double s, SheetMode mode,
    std::string_view card_type)
{
    // Covers the allocation of the strip as well as the drawing, since draw reports exhausted
    // memory by throwing; callers get a failed result instead.
    try {
        StripGeometry g = strip_geometry(s);
        // Starts white because nothing later paints the outer margins or the gap around the guide
        // line.
        imaging::Image strip = imaging::new_image(g.strip_w, g.strip_h, imaging::Mode::RGB, imaging::kWhite);
        if (util::Status drawn = draw_card_strip(strip, 0, 0, front, back, s, mode, card_type); !drawn)
            return drawn.error();
        return strip;
    } catch (const std::bad_alloc&) {
        return util::Result<imaging::Image>::failure("Not enough memory for the card strip.");
    }
}

} // namespace kestrolane
