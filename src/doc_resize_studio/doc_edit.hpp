#pragma once
// The arithmetic of the document resizer's edits: its view's zoom rules, a dragged selection mapped to
// image pixels, and the exact-resize dialog's reading of its fields.
#include "imaging/geometry.hpp"
#include "tk/zoom_rules.hpp"
#include "util/result.hpp"

#include <optional>
#include <string_view>

namespace doc_resize {

// The view's zoom: the page fitted inside the canvas less 25 px each way (at least 300 × 250) and never
// above 250 %; the buttons and the wheel within 5 %..400 %, "−" × 0.85, "+" × 1.15, the wheel × 1.08 in
// and × 0.92 out.
inline constexpr tk::ZoomRules DOC_ZOOM_RULES {
    .fit_margin = 25,
    .least_fit_box = { 300, 250 },
    .fit_maximum = 2.5,
    .least_zoom = 0.05,
    .most_zoom = 4.0,
    .button_steps = { .in = 1.15, .out = 0.85 },
    .wheel_steps = { .in = 1.08, .out = 0.92 },
};

// Smallest crop the operator may make, in image pixels, in each direction.
inline constexpr int kMinCropSide = 20;
// Largest side the exact resize accepts.
inline constexpr int kMaxResizeSide = 20000;

struct ViewMapping {
    double origin_x = 0;
    double origin_y = 0;
    double zoom = 1;
};

// The image box under a drag from (x1, y1) to (x2, y2) in canvas pixels, in any direction, held to
// the image; absent when it is under kMinCropSide pixels wide or high.
std::optional<imaging::Box> crop_selection(double x1, double y1, double x2, double y2, const ViewMapping& view,
    imaging::Size image);

// The height that keeps `image`'s ratio at `width`: rounded to nearest, halves to even, at least 1.
int ratio_height(int width, imaging::Size image);

// The size the exact-resize dialog asks for: each field a decimal number truncated toward zero, both
// within 1..kMaxResizeSide; with the ratio kept the height follows the width. Fails with no text of
// its own (the dialog shows one message for every failure).
util::Result<imaging::Size> resize_request(std::string_view width_text, std::string_view height_text,
    bool keep_ratio, imaging::Size image);

} // namespace doc_resize
