#include "workspaces/abha_split.hpp"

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

util::Result<imaging::Image> crop_and_trim(const imaging::Image& img, imaging::Box box)
{
    auto part = imaging::crop(img, box);
    if (!part)
        return part.error();
    return trim_white(*part);
}

} // namespace

util::Result<imaging::Image> trim_white(const imaging::Image& img)
{
    imaging::Image rgb = imaging::convert(img, imaging::Mode::RGB);
    std::array<std::uint8_t, 256> is_ink {};
    for (int level = 0; level < PAPER_FROM; ++level)
        is_ink[static_cast<std::size_t>(level)] = 255;
    auto mask = imaging::apply_lut(imaging::to_grey(rgb), is_ink);
    if (!mask)
        return mask.error();
    std::optional<imaging::Box> content = imaging::bounding_box(*mask);
    if (!content)
        return rgb;
    const int margin = std::max(3, fraction_of(std::min(rgb.width(), rgb.height()), 0.004));
    imaging::Box widened { std::max(0, content->left - margin), std::max(0, content->top - margin),
        std::min(rgb.width(), content->right + margin), std::min(rgb.height(), content->bottom + margin) };
    return imaging::crop(rgb, widened);
}

int find_split_y(const imaging::Image& img)
{
    const int w = img.width();
    const int h = img.height();
    const int start = fraction_of(h, 0.35);
    const int end = fraction_of(h, 0.65);
    int best_y = h / 2;
    if (w <= 0 || start >= end)
        return best_y;
    const std::vector<int> paper = imaging::count_rows_at_least(img, PAPER_FROM);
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

util::Result<SplitSides> split_combined_image(const imaging::Image& img)
{
    auto trimmed = trim_white(img);
    if (!trimmed)
        return trimmed.error();
    const imaging::Image& whole = *trimmed;
    const int w = whole.width();
    const int h = whole.height();
    std::optional<imaging::Box> front_box, back_box;
    if (static_cast<double>(h) > static_cast<double>(w) * 1.12) {
        const int split_y = find_split_y(whole);
        front_box = imaging::Box { 0, 0, w, split_y };
        back_box = imaging::Box { 0, split_y, w, h };
    } else if (static_cast<double>(w) > static_cast<double>(h) * 1.15) {
        const int split_x = w / 2;
        front_box = imaging::Box { 0, 0, split_x, h };
        back_box = imaging::Box { split_x, 0, w, h };
    } else {
        return SplitSides { std::move(*trimmed), std::nullopt };
    }
    auto front = crop_and_trim(whole, *front_box);
    if (!front)
        return front.error();
    auto back = crop_and_trim(whole, *back_box);
    if (!back)
        return back.error();
    return SplitSides { std::move(*front), std::move(*back) };
}

} // namespace kestrolane
