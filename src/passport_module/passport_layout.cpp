#include "passport_module/passport_layout.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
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

std::string_view strip_blanks(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

imaging::Size custom_paper_size(std::string_view paper)
{
    if (contains(paper, "4x6 Portrait"))
        return PAPER_4X6_PORTRAIT;
    if (contains(paper, "4x6 Landscape"))
        return PAPER_4X6_LANDSCAPE;
    return PAPER_A4_PORTRAIT;
}

std::optional<double> parse_decimal(std::string_view text)
{
    text = strip_blanks(text);
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-'))
        body.remove_prefix(1);
    // Only digits, one point and an exponent: from_chars alone would also take "inf" and "nan".
    std::size_t i = 0, digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])))
        ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            ++i;
        std::size_t exponent_digits = 0;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])))
            ++i, ++exponent_digits;
        if (exponent_digits == 0)
            return std::nullopt;
    }
    if (i != body.size())
        return std::nullopt;
    // from_chars takes no leading '+'.
    std::string_view number = text.front() == '+' ? text.substr(1) : text;
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large becomes infinite (and so unreadable below); too small is as good as zero.
        bool tiny = contains(number, "e-") || contains(number, "E-");
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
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
    std::optional<double> w_cm = parse_decimal(custom_w), h_cm = parse_decimal(custom_h);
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
