#include "workspaces/abha_split.hpp"

#include "imaging/color.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pixel_maps.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kestrolane {
namespace {

// Grey levels up to 244 are ink on the card; 245 and above read as paper.
constexpr int PAPER_FROM = 245;

// The sizes are applied as the double product of the integer size and the constant, truncated, so
// that the boundaries fall where they do for the citizens' own files (600 × 0.205 gives 122).
int fraction_of(int size, double fraction)
{
    return static_cast<int>(static_cast<double>(size) * fraction);
}

int grey_at(const imaging::Image& img, const std::uint8_t* p)
{
    return img.mode() == imaging::Mode::L ? p[0] : imaging::grey_level(p[0], p[1], p[2]);
}

// The box trim_white keeps of the part of `img` inside `area`, in the image's coordinates: its ink
// widened by the margin and clamped to the area; the area itself when it holds no ink. Reads the
// pixels in place, so trimming costs one crop and no grey copy or mask of the picture.
imaging::Box trimmed_box(const imaging::Image& img, imaging::Box area)
{
    int left = area.right, right = area.left - 1, top = -1, bottom = -1;
    for (int y = area.top; y < area.bottom; ++y) {
        const std::uint8_t* row = img.pixel(area.left, y);
        int first = -1, last = -1;
        for (int x = area.left; x < area.right; ++x, row += img.channels()) {
            if (grey_at(img, row) < PAPER_FROM) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first < 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return area;
    const int margin = std::max(3, fraction_of(std::min(area.width(), area.height()), 0.004));
    return { std::max(area.left, left - margin), std::max(area.top, top - margin), std::min(area.right, right + 1 + margin),
        std::min(area.bottom, bottom + 1 + margin) };
}

// The part of `img` inside `box` as a new RGB image.
util::Result<imaging::Image> rgb_part(const imaging::Image& img, imaging::Box box)
{
    auto part = imaging::crop(img, box);
    if (!part || img.mode() == imaging::Mode::RGB)
        return part;
    return imaging::convert(*part, imaging::Mode::RGB);
}

// find_split_y of the part of `img` inside `area`, as a row of that part.
int split_row(const imaging::Image& img, imaging::Box area)
{
    const int w = area.width();
    const int h = area.height();
    const int start = fraction_of(h, 0.35);
    const int end = fraction_of(h, 0.65);
    int best_y = h / 2;
    if (w <= 0 || start >= end)
        return best_y;
    std::vector<int> paper(static_cast<std::size_t>(h), 0);
    for (int y = start; y < std::min(end + 2, h); ++y) {
        const std::uint8_t* p = img.pixel(area.left, area.top + y);
        int count = 0;
        for (int x = 0; x < w; ++x, p += img.channels())
            count += grey_at(img, p) >= PAPER_FROM;
        paper[static_cast<std::size_t>(y)] = count;
    }
    double best_score = -1;
    for (int y = start; y < end; ++y) {
        const int band_end = std::min(y + 3, h);
        long long white = 0;
        for (int row = y; row < band_end; ++row)
            white += paper[static_cast<std::size_t>(row)];
        const double score = static_cast<double>(white) / (static_cast<double>(w) * (band_end - y));
        // Strictly greater: of two equally white bands the upper one is the seam.
        if (score > best_score) {
            best_score = score;
            best_y = y;
        }
    }
    return best_y;
}

} // namespace

util::Result<imaging::Image> trim_white(const imaging::Image& img)
{
    return rgb_part(img, trimmed_box(img, { 0, 0, img.width(), img.height() }));
}

int find_split_y(const imaging::Image& img) { return split_row(img, { 0, 0, img.width(), img.height() }); }

util::Result<SplitSides> split_combined_image(imaging::Image img)
{
    // Only the two sides are ever copied out of the picture, which goes when they are made.
    const imaging::Box whole = trimmed_box(img, { 0, 0, img.width(), img.height() });
    const int w = whole.width();
    const int h = whole.height();
    std::optional<imaging::Box> front_box, back_box;
    if (static_cast<double>(h) > static_cast<double>(w) * 1.12) {
        const int split_y = whole.top + split_row(img, whole);
        front_box = imaging::Box { whole.left, whole.top, whole.right, split_y };
        back_box = imaging::Box { whole.left, split_y, whole.right, whole.bottom };
    } else if (static_cast<double>(w) > static_cast<double>(h) * 1.15) {
        const int split_x = whole.left + w / 2;
        front_box = imaging::Box { whole.left, whole.top, split_x, whole.bottom };
        back_box = imaging::Box { split_x, whole.top, whole.right, whole.bottom };
    } else {
        auto trimmed = rgb_part(img, whole);
        if (!trimmed)
            return trimmed.error();
        return SplitSides { std::move(*trimmed), std::nullopt };
    }
    auto front = rgb_part(img, trimmed_box(img, *front_box));
    if (!front)
        return front.error();
    auto back = rgb_part(img, trimmed_box(img, *back_box));
    if (!back)
        return back.error();
    return SplitSides { std::move(*front), std::move(*back) };
}

} // namespace kestrolane
