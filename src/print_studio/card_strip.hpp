#pragma once
// The A4 card sheet's picture of one card pair: a white band with the front on the left, the back
// on the right, both in one corner look, and a light dashed guide line down the middle of the gap.
// Built at a preview divisor for the preview and at 1 (600 dpi) for the page.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "print_studio/card_look.hpp"
#include "util/result.hpp"

#include <string>
#include <string_view>

namespace kestrolane {

enum class SheetMode { Single, Multi };

// Sizes of one strip at the divisor s; every length a whole number of pixels, floor(n / s).
struct StripGeometry {
    int cw = 0, ch = 0;          // card side after resizing
    int border_px = 0;           // frame width of both looks
    int pad = 0;                 // white margin on all four sides of the strip
    int gap = 0;                 // white space between front and back
    int framed_w = 0, framed_h = 0; // one side after its look
    int strip_w = 0, strip_h = 0;
    int back_x = 0;              // where the back's framed side starts
    int center_x = 0;            // x of the guide line
    int dash_len = 0;
    int line_width = 0;
    int radius = 0;              // corner radius of the rounded look
};
StripGeometry strip_geometry(double s);

// The corner look of a front: "curve" when the pixel at (w / 2, h − 20) is clearly blue (blue more
// than 30 above red and more than 10 above green); otherwise, in single mode only, "curve" for the
// card types that are always rounded cards; else "rectangle". Never fails: an unreadable pixel
// leaves the decision to the card type.
CornerLook detect_card_shape(const imaging::Image& front_img, SheetMode mode, std::string_view card_type);

// The strip of one pair at the divisor s (1 for the page). Both sides are stretched to the card
// size; the look is decided on the resized front and given to both. Fails when a side cannot be
// resized (an empty image) or memory runs out.
util::Result<imaging::Image> create_card_strip(const imaging::Image& front, const imaging::Image& back, double s, SheetMode mode,
    std::string_view card_type);

// One pair's strip at the divisor s, placed with its top-left corner at (x, y) of a white RGB page
// and drawn a band of the page's rows at a time: the look is decided once, on the front as it is
// resampled, and each band resamples only the rows of the sides it shows. A side that the
// program's own enlargement does not serve (one that shrinks, or another mode) is resampled once
// when placed and held. Holds the two sides by reference: they outlive the strip.
class PlacedStrip {
public:
    // Fails as create_card_strip does, before anything is drawn.
    static util::Result<PlacedStrip> place(const imaging::Image& front, const imaging::Image& back, int x, int y, double s, SheetMode mode,
        std::string_view card_type);

    // The page rows the strip covers, [top, bottom).
    int top() const { return m_y; }
    int bottom() const { return m_y + m_geometry.strip_h; }
    CornerLook look() const { return m_look; }

    // The strip's part of page rows first_row … first_row + band.height() − 1, drawn onto `band`
    // (white, the page's width, RGB; both cards lie within its width). Strips whose rows do not
    // overlap may draw on one band at the same time. Throws std::bad_alloc.
    void draw(imaging::Image& band, int first_row) const;

private:
    struct Side {
        const imaging::Image* source = nullptr;
        imaging::Image resized; // empty when each band resamples its rows of `source`
        imaging::Box box;       // on the page
    };
    PlacedStrip() = default;
    static util::Status prepare(Side& side);
    void draw_side(const Side& side, imaging::Image& band, int first_row) const;

    StripGeometry m_geometry;
    int m_x = 0, m_y = 0;
    Side m_front, m_back;
    CornerLook m_look = CornerLook::Rectangle;
};

// The strip of one pair drawn straight into a white RGB `target` with its top-left corner at (x, y):
// both sides resampled into their places, the look decided on the front as it lies there and given
// to both, the guide line; the white margins are the target's own. Both cards must lie inside
// `target` (the strip's margins may fall off its edge). Fails as create_card_strip does, having
// drawn part of the strip. Strips on rows that do not overlap may be drawn at the same time.
util::Status draw_card_strip(imaging::Image& target, int x, int y, const imaging::Image& front, const imaging::Image& back, double s,
    SheetMode mode, std::string_view card_type);

} // namespace kestrolane
