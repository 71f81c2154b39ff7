/*
 * Works out the crop box as pure arithmetic with no stored state: a box goes in, and a new box or
 * an answer about it comes out. The DragMode that hit_test yields is what drag_step takes to
 * decide which edges follow the pointer. Sums run in double or long long and are narrowed to int
 * only on return. Where a ratio and the image border conflict, the border wins, so a box at the
 * edge can miss the proportions.
 */
#include "doc_resize_studio/crop_box_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace doc_resize {
namespace {

// Measured in canvas pixels, while HANDLE_REACH_MIN is in image pixels; hit_test converts the
// first before comparing them.
constexpr double HANDLE_REACH_CANVAS = 12;
constexpr double HANDLE_REACH_MIN = 6;
constexpr double HANDLE_REACH_MIN_ZOOM = 0.1;

// Halves go to the even neighbour in the default rounding mode.
double rounded(double value) { return std::nearbyint(value); }

int truncated(double value) { return static_cast<int>(std::trunc(value)); }

// Floor division of a whole number by two, as the centring asks.
long long half_floor(long long value) { return static_cast<long long>(std::floor(value / 2.0)); }

} // namespace

// A corner satisfies two of these four tests, a side one and Move none, so drag_step can treat
// each edge on its own.
bool moves_left(DragMode mode) { return mode == DragMode::NW || mode == DragMode::SW || mode == DragMode::W; }
bool moves_right(DragMode mode) { return mode == DragMode::NE || mode == DragMode::SE || mode == DragMode::E; }
bool moves_top(DragMode mode) { return mode == DragMode::NW || mode == DragMode::N || mode == DragMode::NE; }
bool moves_bottom(DragMode mode) { return mode == DragMode::SW || mode == DragMode::S || mode == DragMode::SE; }

imaging::Box reset_box(imaging::Size image, std::optional<std::pair<double, double>> output)
{
    // Written as !(x > 0) so that a NaN side also selects the whole image.
    if (!output || !(output->first > 0) || !(output->second > 0))
        return { 0, 0, image.width, image.height };
    // One side keeps the image's full length and the other is computed. For a 1000 × 800 image and
    // a 35 × 45 output, 0.778 is below 1.25, so the width becomes 622 and the box is 189, 0, 811,
    // 800.
    const double ratio = output->first / output->second;
    double cw = image.width;
    double ch = image.height;
    if (ratio > static_cast<double>(image.width) / image.height)
        ch = std::max(1.0, rounded(image.width / ratio));
    else
        cw = std::max(1.0, rounded(image.height * ratio));
    const int w = static_cast<int>(std::min<double>(cw, image.width));
    const int h = static_cast<int>(std::min<double>(ch, image.height));
    const int x = static_cast<int>(half_floor(image.width - w));
    const int y = static_cast<int>(half_floor(image.height - h));
    return { x, y, x + w, y + h };
}

std::array<Handle, 8> handle_positions(const imaging::Box& box)
{
    const double l = box.left, t = box.top, r = box.right, b = box.bottom;
    const double mx = (l + r) / 2, my = (t + b) / 2;
    return { { { DragMode::NW, { l, t } }, { DragMode::N, { mx, t } }, { DragMode::NE, { r, t } },
        { DragMode::E, { r, my } }, { DragMode::SE, { r, b } }, { DragMode::S, { mx, b } },
        { DragMode::SW, { l, b } }, { DragMode::W, { l, my } } } };
}

std::optional<DragMode> hit_test(const imaging::Box& box, ImagePoint point, double zoom)
{
    // Dividing by the zoom keeps the reach constant on screen: 24 image pixels at zoom 0.5, but 6
    // at zoom 4, where 12 / 4 would give 3. The least zoom of 0.1 caps it at 120 and avoids
    // dividing by zero.
    const double radius = std::max(HANDLE_REACH_CANVAS / std::max(zoom, HANDLE_REACH_MIN_ZOOM), HANDLE_REACH_MIN);
    // Handles are tried before the body, so they can cover a small box: at zoom 1 the centre of a
    // 20 × 20 box is 10 from its corner and grabs NW, not Move.
    for (const Handle& handle : handle_positions(box))
        if (std::fabs(point.x - handle.at.x) <= radius && std::fabs(point.y - handle.at.y) <= radius)
            return handle.mode;
    if (box.left <= point.x && point.x <= box.right && box.top <= point.y && point.y <= box.bottom)
        return DragMode::Move;
    return std::nullopt;
}

imaging::Box snap_to_ratio(const imaging::Box& box, double ratio, imaging::Size image)
{
    long long l = box.left, t = box.top, r = box.right, b = box.bottom;
    const long long bw = r - l, bh = b - t;
    // The divisor is at least 1, so a box of no height does not divide by zero.
    if (static_cast<double>(bw) / std::max(bh, 1LL) > ratio) {
        const long long nw = std::max(1LL, static_cast<long long>(rounded(bh * ratio)));
        const long long cx = half_floor(l + r);
        l = std::max(0LL, cx - half_floor(nw));
        // If the right edge is cut at the image border, the next line moves the left edge back to
        // regain the width. Away from borders, 100..300 narrowed to 100 becomes 150..250.
        r = std::min<long long>(image.width, l + nw);
        l = std::max(0LL, r - nw);
    } else {
        // The cap keeps a huge quotient from a tiny ratio within what long long can hold.
        const long long nh = std::max(1LL, static_cast<long long>(std::min(rounded(bw / ratio), 1e12)));
        const long long cy = half_floor(t + b);
        t = std::max(0LL, cy - half_floor(nh));
        b = std::min<long long>(image.height, t + nh);
        t = std::max(0LL, b - nh);
    }
    return { static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b) };
}

imaging::Box drag_step(const imaging::Box& box, DragMode mode, double dx, double dy, imaging::Size image,
    std::optional<double> ratio)
{
    double l = box.left, t = box.top, r = box.right, b = box.bottom;
    const double W = image.width, H = image.height;
    if (mode == DragMode::Move) {
        // Only the left and top are clamped, and the size is added back, so a move never resizes.
        // In an image 400 wide, 100..300 moved by 150 stops at 200..400.
        const double w = r - l, h = b - t;
        l = std::min(std::max(0.0, l + dx), W - w);
        t = std::min(std::max(0.0, t + dy), H - h);
        r = l + w;
        b = t + h;
        return { truncated(l), truncated(t), truncated(r), truncated(b) };
    }
    // The image border first, the least side last: an edge pulled across its opposite stops short of it.
    if (moves_left(mode))
        l = std::min(std::max(0.0, l + dx), r - MIN_CROP_SIDE);
    // Pulling the right edge of 100..300 left by 250 gives max(50, 120) = 120.
    if (moves_right(mode))
        r = std::max(std::min(W, r + dx), l + MIN_CROP_SIDE);
    if (moves_top(mode))
        t = std::min(std::max(0.0, t + dy), b - MIN_CROP_SIDE);
    if (moves_bottom(mode))
        b = std::max(std::min(H, b + dy), t + MIN_CROP_SIDE);

    if (ratio && *ratio > 0) {
        const bool side_w = mode == DragMode::E || mode == DragMode::W;
        const bool side_h = mode == DragMode::N || mode == DragMode::S;
        if (side_w) {
            // The dragged width decides the height, and the edge opposite the one moved below
            // stays put. The border may cut the result: with ratio 2, a width of 200 asks for 100
            // rows, but from row 450 of 500 only 50 fit.
            const double desired_h = std::max<double>(MIN_CROP_SIDE, rounded((r - l) / *ratio));
            if (mode == DragMode::E)
                b = std::min(H, t + desired_h);
            else
                t = std::max(0.0, b - desired_h);
        } else if (side_h) {
            const double desired_w = std::max<double>(MIN_CROP_SIDE, rounded((b - t) * *ratio));
            if (mode == DragMode::S)
                r = std::min(W, l + desired_w);
            else
                l = std::max(0.0, r - desired_w);
        } else {
            // A corner lengthens whichever side is short for the output's proportions, on its own side.
            // At least one pixel, so the box never becomes empty.
            if (std::fabs(r - l) / std::max(std::fabs(b - t), 1.0) > *ratio) {
                // A 300 × 100 box at ratio 2 is too wide, so its height grows to 150; a 100 × 100
                // box takes the other branch and widens to 200.
                const double new_h = std::max(1.0, rounded((r - l) / *ratio));
                if (moves_top(mode))
                    t = b - new_h;
                else
                    b = t + new_h;
            } else {
                const double new_w = std::max(1.0, rounded((b - t) * *ratio));
                if (moves_left(mode))
                    l = r - new_w;
                else
                    r = l + new_w;
            }
            // Lengthening ignored the border, so the box is cut back here without recomputing the
            // other side.
            l = std::max(0.0, l);
            t = std::max(0.0, t);
            r = std::min(W, r);
            b = std::min(H, b);
        }
    }
    // An image narrower or lower than the least side still keeps the box inside it.
    l = std::max(0.0, l);
    t = std::max(0.0, t);
    r = std::min(W, r);
    b = std::min(H, b);
    return { truncated(l), truncated(t), truncated(r), truncated(b) };
}

} // namespace doc_resize
