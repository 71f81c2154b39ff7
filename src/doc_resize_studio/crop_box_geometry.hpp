#pragma once
// The arithmetic of the photo and signature resizer's canvas: fitting the image, mapping canvas points
// to image pixels, and the crop box — its reset, its eight handles, the hit test, the snap to the
// output's proportions and one step of a drag. Boxes are whole image pixels (right and bottom
// exclusive); a step computes in fractions and truncates what it stores.
#include "imaging/geometry.hpp"
#include "tk/zoom_rules.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace doc_resize {

// ----- view

// The canvas's zoom: the image fitted inside the canvas less 30 px each way (at least 400 × 250) and
// never above 250 %; the wheel within 5 %..400 %, × 1.08 in and × 0.92 out. There are no zoom buttons.
inline constexpr tk::ZoomRules PHOTO_ZOOM_RULES {
    .fit_margin = 30,
    .least_fit_box = { 400, 250 },
    .fit_maximum = 2.5,
    .least_zoom = 0.05,
    .most_zoom = 4.0,
    .wheel_steps = { .in = 1.08, .out = 0.92 },
};

// An image position, in fractional pixels.
struct ImagePoint {
    double x = 0;
    double y = 0;
};

// ----- crop box

// Least distance a resize keeps between an edge and the opposite one, in image pixels.
inline constexpr int MIN_CROP_SIDE = 20;

// What a press grabs: the body, or a handle named by the edges it moves.
enum class DragMode { Move, NW, N, NE, E, SE, S, SW, W };
bool moves_left(DragMode mode);
bool moves_right(DragMode mode);
bool moves_top(DragMode mode);
bool moves_bottom(DragMode mode);

// The largest box of the output's proportions, centred (an odd leftover pixel to the right or below),
// each side at least 1; the whole image when the output size is absent or not above 0.
imaging::Box reset_box(imaging::Size image, std::optional<std::pair<double, double>> output);

struct Handle {
    DragMode mode;
    ImagePoint at;
};
// The eight handles in the order nw, n, ne, e, se, s, sw, w (also the order of the hit test).
std::array<Handle, 8> handle_positions(const imaging::Box& box);

// The handle within 12 canvas pixels (at least 6 image pixels) of the point, the first in handle order
// winning; else the body when the point lies in the box, edges included; else nothing.
std::optional<DragMode> hit_test(const imaging::Box& box, ImagePoint point, double zoom);

// The box brought to `ratio` about its centre, changing one axis only: a box too wide is narrowed, any
// other is shortened. The new side is at least 1 pixel, so a box never becomes empty.
imaging::Box snap_to_ratio(const imaging::Box& box, double ratio, imaging::Size image);

// One pointer movement of (dx, dy) image pixels: a move slides the box inside the image; a resize moves
// the handle's edges (inside the image, MIN_CROP_SIDE from the opposite edge) and, with a ratio, makes
// the other side follow it.
imaging::Box drag_step(const imaging::Box& box, DragMode mode, double dx, double dy, imaging::Size image,
    std::optional<double> ratio);

} // namespace doc_resize
