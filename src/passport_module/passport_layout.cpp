#include "passport_module/passport_layout.hpp"

#include "util/decimal_text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kestrolane {
namespace {

struct FixedLayout {
    std::string_view mark;
    PassportLayout layout;
};

// Tested in this order, the first mark found in the layout text winning.
constexpr FixedLayout FIXED_LAYOUTS[] = {
    { "Portrait (6", { PAPER_4X6_PORTRAIT, PASSPORT_PHOTO, 2, 3, false } },
    { "Landscape (8", { PAPER_4X6_LANDSCAPE, PASSPORT_PHOTO, 4, 2, false } },
    { "Mini Passport (10", { PAPER_4X6_LANDSCAPE, MINI_PHOTO, 5, 2, true } },
    { "A4 Size", { PAPER_A4_PORTRAIT, PASSPORT_PHOTO, 5, 6, false } },
};

// Room added to each nominal photo when the custom layout counts how many go across and down.
constexpr int CUSTOM_ALLOWANCE = 20;
// Even placement never leaves less than this between photos or at the edges.
constexpr int MIN_EVEN_GAP = 10;
// The mini layout's gaps between frames.
constexpr int PACKED_GAP_X = 4;
constexpr int PACKED_GAP_Y = 6;
// A custom photo beyond this many pixels fits no paper; holding it there keeps the counting in
// whole numbers without changing what is placed (nothing).
constexpr double MAX_CUSTOM_PX = 1'000'000;

int floor_div(int a, int b)
{
    int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

} // namespace

imaging::Size custom_paper_size(std::string_view paper)
{
    if (contains(paper, "4x6 Portrait"))
        return PAPER_4X6_PORTRAIT;
    if (contains(paper, "4x6 Landscape"))
        return PAPER_4X6_LANDSCAPE;
    return PAPER_A4_PORTRAIT;
}

double cm_to_px(double cm) { return std::trunc(cm / 2.54 * PASSPORT_DPI); }

util::Result<PassportLayout> passport_layout(std::string_view layout_text, std::string_view custom_paper,
    std::string_view custom_w, std::string_view custom_h)
{
    for (const FixedLayout& fixed : FIXED_LAYOUTS)
        if (contains(layout_text, fixed.mark))
            return fixed.layout;

    PassportLayout layout;
    layout.paper = custom_paper_size(custom_paper);
    std::optional<double> w_cm = util::parse_decimal(custom_w, util::NonFinite::Refuse),
                          h_cm = util::parse_decimal(custom_h, util::NonFinite::Refuse);
    double w = w_cm ? cm_to_px(*w_cm) : NAN, h = h_cm ? cm_to_px(*h_cm) : NAN;
    // One unreadable size takes the other with it: both fall back to the standard photo.
    if (!std::isfinite(w) || !std::isfinite(h)) {
        w = PASSPORT_PHOTO.width;
        h = PASSPORT_PHOTO.height;
    }
    if (w <= 0 || h <= 0)
        return util::Error { "The photo size must be larger than 0 cm." };
    layout.photo = { static_cast<int>(std::min(w, MAX_CUSTOM_PX)), static_cast<int>(std::min(h, MAX_CUSTOM_PX)) };
    layout.cols = std::max(1, layout.paper.width / (layout.photo.width + CUSTOM_ALLOWANCE));
    layout.rows = std::max(1, layout.paper.height / (layout.photo.height + CUSTOM_ALLOWANCE));
    return layout;
}

std::vector<SheetPoint> photo_positions(const PassportLayout& layout, imaging::Size framed)
{
    std::vector<SheetPoint> positions;
    const int w = framed.width, h = framed.height;
    const int bg_w = layout.paper.width, bg_h = layout.paper.height;
    if (layout.packed) {
        // A centred block, always placed whole.
        int used_w = layout.cols * w + PACKED_GAP_X * (layout.cols - 1);
        int used_h = layout.rows * h + PACKED_GAP_Y * (layout.rows - 1);
        int start_x = std::max(0, floor_div(bg_w - used_w, 2));
        int start_y = std::max(0, floor_div(bg_h - used_h, 2));
        for (int row = 0; row < layout.rows; ++row)
            for (int col = 0; col < layout.cols; ++col)
                positions.push_back({ start_x + col * (w + PACKED_GAP_X), start_y + row * (h + PACKED_GAP_Y) });
        return positions;
    }
    int gap_x = std::max(MIN_EVEN_GAP, floor_div(bg_w - layout.cols * w, layout.cols + 1));
    int gap_y = std::max(MIN_EVEN_GAP, floor_div(bg_h - layout.rows * h, layout.rows + 1));
    for (int row = 0; row < layout.rows; ++row) {
        for (int col = 0; col < layout.cols; ++col) {
            // In long long: a custom photo far beyond the paper must not wrap round into a fitting place.
            long long x = gap_x + col * (static_cast<long long>(w) + gap_x), y = gap_y + row * (static_cast<long long>(h) + gap_y);
            if (x + w <= bg_w && y + h <= bg_h)
                positions.push_back({ static_cast<int>(x), static_cast<int>(y) });
        }
    }
    return positions;
}

imaging::Size laid_out_canvas(imaging::Size canvas)
{
    constexpr int NOT_LAID_OUT = 10, STAND_IN = 500;
    return { canvas.width < NOT_LAID_OUT ? STAND_IN : canvas.width, canvas.height < NOT_LAID_OUT ? STAND_IN : canvas.height };
}

std::optional<imaging::Size> preview_size(imaging::Size sheet, imaging::Size canvas)
{
    constexpr int MARGIN = 10;
    imaging::Size laid_out = laid_out_canvas(canvas);
    imaging::Size box { laid_out.width - MARGIN, laid_out.height - MARGIN };
    if (box.width < 1 || box.height < 1 || sheet.width < 1 || sheet.height < 1)
        return std::nullopt;
    return imaging::thumbnail_size(sheet, box);
}

bool needs_quarter_turn(imaging::Size area, imaging::Size page)
{
    return (area.width > area.height && page.width < page.height) || (area.width < area.height && page.width > page.height);
}

} // namespace kestrolane
