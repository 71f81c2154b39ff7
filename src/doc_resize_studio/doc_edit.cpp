#include "doc_resize_studio/doc_edit.hpp"

#include "doc_resize_studio/decimal_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace doc_resize {
namespace {

// Truncation toward zero into an int, saturating so that a drag far off the page stays in range.
int truncated(double value)
{
    if (std::isnan(value))
        return 0;
    value = std::trunc(value);
    return static_cast<int>(std::clamp(value, -2.0e9, 2.0e9));
}

} // namespace

std::optional<imaging::Box> crop_selection(double x1, double y1, double x2, double y2, const ViewMapping& view,
    imaging::Size image)
{
    double z = view.zoom < 0.0001 ? 0.0001 : view.zoom;
    double a = (x1 - view.origin_x) / z, b = (x2 - view.origin_x) / z;
    double c = (y1 - view.origin_y) / z, d = (y2 - view.origin_y) / z;
    imaging::Box box {
        std::clamp(truncated(std::min(a, b)), 0, image.width),
        std::clamp(truncated(std::min(c, d)), 0, image.height),
        std::clamp(truncated(std::max(a, b)), 0, image.width),
        std::clamp(truncated(std::max(c, d)), 0, image.height),
    };
    if (box.width() < kMinCropSide || box.height() < kMinCropSide)
        return std::nullopt;
    return box;
}

int ratio_height(int width, imaging::Size image)
{
    double exact = static_cast<double>(static_cast<std::int64_t>(width) * image.height) / image.width;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return std::max(1, static_cast<int>(std::nearbyint(exact)));
}

util::Result<imaging::Size> resize_request(std::string_view width_text, std::string_view height_text,
    bool keep_ratio, imaging::Size image)
{
    auto w = util::parse_decimal(width_text, util::NonFinite::Refuse);
    auto h = util::parse_decimal(height_text, util::NonFinite::Refuse);
    auto in_range = [](std::optional<double> v) { return v && std::trunc(*v) >= 1 && std::trunc(*v) <= kMaxResizeSide; };
    if (!in_range(w) || !in_range(h) || image.width < 1 || image.height < 1)
        return util::Error { "Enter valid width and height." };
    imaging::Size size { static_cast<int>(std::trunc(*w)), static_cast<int>(std::trunc(*h)) };
    if (keep_ratio) {
        size.height = ratio_height(size.width, image);
        // A computed height beyond the bound would make an image no typed value could.
        if (size.height > kMaxResizeSide)
            return util::Error { "Enter valid width and height." };
    }
    return size;
}

} // namespace doc_resize
