/*
 * Paints hard-edged lines and boxes straight into an image's pixels. A shape turns its Color into
 * the bytes of the image's mode once, then writes them through put, pixel by pixel, or fill_span,
 * row by row. Those two clip to the image, so shapes may reach past its edges. Boxes are worked
 * out one row at a time, the fill first and the outline over it.
 */
#include "imaging/draw.hpp"

#include "imaging/pixel_convert.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {

namespace {

struct Span {
    int left = 0;
    int right = -1; // inclusive; right < left is an empty span
    bool empty() const { return right < left; }
};

void fill_span(Image& image, int y, int left, int right, const std::uint8_t* pixel)
{
    if (y < 0 || y >= image.height())
        return;
    left = std::max(left, 0);
    right = std::min(right, image.width() - 1);
    // A span wholly off one side ends up reversed by the clamping; leaving here keeps the unsigned
    // count from wrapping.
    if (left > right)
        return;
    int channels = image.channels();
    std::uint8_t* p = image.pixel(left, y);
    std::size_t count = static_cast<std::size_t>(right - left + 1);
    // Masks and white or black paint have one value in every byte: a span of them is one memset.
    if (std::all_of(pixel, pixel + channels, [&](std::uint8_t byte) { return byte == pixel[0]; })) {
        std::memset(p, pixel[0], count * static_cast<std::size_t>(channels));
        return;
    }
    for (std::size_t i = 0; i < count; ++i, p += channels)
        std::memcpy(p, pixel, static_cast<std::size_t>(channels));
}

void put(Image& image, int x, int y, const std::uint8_t* pixel)
{
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
        std::memcpy(image.pixel(x, y), pixel, image.channels());
}

// The columns row y covers in the rounded rectangle `box` of corner radius r.
Span rounded_span(Rect box, int r, int y)
{
    if (y < box.y0 || y > box.y1 || box.x1 < box.x0)
        return {};
    // Rows from the arc centre's row, 0 between the corners. It never exceeds r, so the root below
    // is real. Box 0..10 with r = 3: row 1 has dy 2, reach 2 and covers 1..9.
    int dy = y < box.y0 + r ? box.y0 + r - y : y > box.y1 - r ? y - (box.y1 - r) : 0;
    // The widest dx with dx² + dy² ≤ r².
    int reach = static_cast<int>(std::floor(std::sqrt(static_cast<double>(r) * r - static_cast<double>(dy) * dy)));
    return { box.x0 + r - reach, box.x1 - r + reach };
}

bool dash_on(int step, Dash dash)
{
    if (dash.on <= 0)
        return true;
    // At least dash.on, so the modulo never divides by zero. With 3 on and 2 off, steps 0-2 are
    // drawn, 3-4 skipped.
    int period = dash.on + std::max(0, dash.off);
    return step % period < dash.on;
}

} // namespace

void draw_line(Image& image, int x0, int y0, int x1, int y1, Color color, int width, Dash dash)
{
    std::uint8_t pixel[4];
    detail::color_to_pixel(color, image.mode(), pixel);
    width = std::max(1, width);
    int before = (width - 1) / 2, after = width / 2;
    if (x0 == x1 || y0 == y1) {
        // A single point counts as horizontal, which also keeps a zero length from the division
        // further down.
        bool vertical = x0 == x1 && y0 != y1;
        int from = vertical ? std::min(y0, y1) : std::min(x0, x1);
        int to = vertical ? std::max(y0, y1) : std::max(x0, x1);
        for (int t = from; t <= to; ++t) {
            if (!dash_on(t - from, dash))
                continue;
            for (int k = -before; k <= after; ++k)
                vertical ? put(image, x0 + k, t, pixel) : put(image, t, y0 + k, pixel);
        }
        return;
    }
    // A slanted line: every pixel whose centre lies on the segment's band of the given width.
    double dx = x1 - x0, dy = y1 - y0, length = std::hypot(dx, dy);
    double ux = dx / length, uy = dy / length, half = width / 2.0;
    int margin = after + 1;
    for (int y = std::min(y0, y1) - margin; y <= std::max(y0, y1) + margin; ++y)
        for (int x = std::min(x0, x1) - margin; x <= std::max(x0, x1) + margin; ++x) {
            // Distance along the line from its start, then signed distance from it. For (0, 0)-(3,
            // 4) the unit vector is (0.6, 0.8), so pixel (3, 4) has along 5 and across 0. The 1e-9
            // slack keeps end pixels that rounding would push out.
            double along = (x - x0) * ux + (y - y0) * uy;
            double across = -(x - x0) * uy + (y - y0) * ux;
            if (along < -1e-9 || along > length + 1e-9 || std::abs(across) > half)
                continue;
            if (dash_on(static_cast<int>(std::floor(along + 1e-9)), dash))
                put(image, x, y, pixel);
        }
}

void draw_rectangle(Image& image, Rect box, const Paint& paint) { draw_rounded_rectangle(image, box, 0, paint); }

void draw_rounded_rectangle(Image& image, Rect box, int radius, const Paint& paint)
{
    if (box.x1 < box.x0 || box.y1 < box.y0)
        return;
    // Half the shorter side keeps opposite corners from overlapping; the check above keeps the
    // upper bound from being negative, as clamp requires.
    int r = std::clamp(radius, 0, std::min(box.x1 - box.x0, box.y1 - box.y0) / 2);
    int w = std::max(1, paint.width);
    Rect inner { box.x0 + w, box.y0 + w, box.x1 - w, box.y1 - w };
    // Shrinking box and radius alike keeps the arcs concentric: box 0..20, r = 8, w = 3 gives
    // 3..17 and 5, both centred at 8. The inner max covers a box too small to have an inside.
    int inner_r = std::clamp(r - w, 0, std::max(0, std::min(inner.x1 - inner.x0, inner.y1 - inner.y0) / 2));
    std::uint8_t fill[4], outline[4];
    if (paint.fill)
        detail::color_to_pixel(*paint.fill, image.mode(), fill);
    if (paint.outline)
        detail::color_to_pixel(*paint.outline, image.mode(), outline);
    int first = std::max(box.y0, 0), last = std::min(box.y1, image.height() - 1);
    for (int y = first; y <= last; ++y) {
        Span outer = rounded_span(box, r, y);
        if (outer.empty())
            continue;
        if (paint.fill)
            fill_span(image, y, outer.left, outer.right, fill);
        if (!paint.outline)
            continue;
        // Empty in the top and bottom bands, or when the outline's two sides meet; the whole row
        // is then outline.
        Span hole = inner.x1 >= inner.x0 && inner.y1 >= inner.y0 ? rounded_span(inner, inner_r, y) : Span {};
        if (hole.empty()) {
            fill_span(image, y, outer.left, outer.right, outline);
            continue;
        }
        fill_span(image, y, outer.left, hole.left - 1, outline);
        fill_span(image, y, hole.right + 1, outer.right, outline);
    }
}

} // namespace imaging
