#pragma once
// The arithmetic of the document resizer's edits: a dragged selection mapped to image pixels, and the
// exact-resize dialog's reading of its fields.
#include "imaging/geometry.hpp"
#include "util/result.hpp"

#include <optional>
#include <string_view>

namespace doc_resize {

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
