#pragma once
// How a card side looks on a print sheet, and the dashed lines the sheets are cut along.
//   the rounded card look: a white margin, corners rounded off to white (radius 4 % of the longer
//     side of the margined card) and a black rounded outline as wide as the margin;
//   the square card look: a plain black frame.
#include "imaging/color.hpp"
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <string_view>

namespace kestrolane {

// One card side on both print sheets at 600 dpi, the frame both looks draw round it, and the dashed
// cut lines; each sheet divides them by its preview divisor by its own rounding.
inline constexpr int CARD_W_PX = 2112;
inline constexpr int CARD_H_PX = 1312;
inline constexpr int CARD_BORDER_PX = 6;
inline constexpr int CUT_DASH_PX = 30;
inline constexpr int CUT_LINE_WIDTH_PX = 3;

enum class CornerLook { Curve, Rectangle };

// "curve" or "rectangle", as the sheets name the two looks.
std::string_view corner_look_name(CornerLook look);

// The corner radius of a margined card of w × h: 0.04 × the longer side, truncated.
int card_curve_radius(int width, int height);

// The rounded card look of `card_img`: a new RGB image `border_px` larger on every side.
imaging::Image apply_card_curve(const imaging::Image& card_img, int border_px);

// The square card look of `card_img`: a new RGB image inside a black frame `border_px` wide.
imaging::Image apply_card_frame(const imaging::Image& card_img, int border_px);

// The same looks drawn into an RGB `target` around a card that already lies there at `card`, the
// look reaching `border_px` beyond it on every side, clipped at the target's edges: a page is
// composed with each side resampled straight into its place, without a copy of it.
void draw_card_curve(imaging::Image& target, imaging::Box card, int border_px);
void draw_card_frame(imaging::Image& target, imaging::Box card, int border_px);

// A horizontal (y1 == y2, tested first) or vertical (x1 == x2) dashed line from (x1, y1) towards
// (x2, y2): a dash `dash_len` long starts every 2 × `dash_len` from the start, the last one cut
// short at the end point. Each dash is a straight line `line_width` wide, both ends included. A line
// whose end lies at or before its start, or a slanted one, draws nothing.
void draw_dashed_line(imaging::Image& image, int x1, int y1, int x2, int y2, int dash_len, imaging::Color color, int line_width);

} // namespace kestrolane
