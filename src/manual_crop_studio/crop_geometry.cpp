/*
 * Computes render scales, page boxes and preview sizes from points, pixels and window heights. The
 * functions keep no state, so they can be called in any order; selection_box is the one that can
 * refuse, with an empty optional.
 */
#include "manual_crop_studio/crop_geometry.hpp"

#include "tk/screen_placement.hpp"

#include <algorithm>
#include <cmath>

namespace manual_crop {

double render_scale(double width_points, double height_points)
{
    double longer = std::max(width_points, height_points);
    if (longer == 0)
        longer = ZERO_SIDE_POINTS;
    // An A4 page, 842 points high, gets 3500 / 842, about 4.16. Sides under about 778 points stop
    // at 4.5; those over 3500 points stay at 1, so their pictures exceed 3500 pixels.
    return std::max(MIN_RENDER_SCALE, std::min(TARGET_PAGE_SIDE / longer, MAX_RENDER_SCALE));
}

bool on_page(const ViewMapping& view, imaging::Size page, double canvas_x, double canvas_y)
{
    return view.origin_x <= canvas_x && canvas_x <= view.origin_x + page.width * view.zoom && view.origin_y <= canvas_y
        && canvas_y <= view.origin_y + page.height * view.zoom;
}

std::optional<imaging::Box> selection_box(PagePoint a, PagePoint b, imaging::Size page)
{
    // Rounding comes before the limits: 10.5 gives 10, 11.5 gives 12, and a drag that ends outside
    // the page stops at its edge.
    auto hold = [](double value, int limit) {
        return std::max(0, std::min(limit, static_cast<int>(std::nearbyint(value))));
    };
    imaging::Box box { hold(std::min(a.x, b.x), page.width), hold(std::min(a.y, b.y), page.height),
        hold(std::max(a.x, b.x), page.width), hold(std::max(a.y, b.y), page.height) };
    if (box.width() < MIN_CROP_SIDE || box.height() < MIN_CROP_SIDE)
        return std::nullopt;
    return box;
}

std::string zoom_text(double zoom) { return std::to_string(static_cast<long>(std::nearbyint(zoom * 100))) + "%"; }

imaging::Size enhancer_preview_size(imaging::Size photo)
{
    const int longest = std::max(photo.width, photo.height);
    if (longest <= ENHANCER_PREVIEW_SIDE)
        return photo;
    const double ratio = static_cast<double>(ENHANCER_PREVIEW_SIDE) / longest;
    // A 2200 × 1 photo has ratio 0.5 and truncates to 1100 × 0; the floor of 1 keeps the second
    // side.
    return { std::max(1, static_cast<int>(photo.width * ratio)), std::max(1, static_cast<int>(photo.height * ratio)) };
}

imaging::Size enhancer_view_box(imaging::Size view)
{
    return { std::max(120, view.width - 24), std::max(120, view.height - 24) };
}

} // namespace manual_crop

namespace manual_crop {

imaging::Size window_size_on_screen(imaging::Size wanted, imaging::Size screen)
{
    return tk::fit_to_screen(wanted, screen, SCREEN_MARGIN, LEAST_WINDOW);
}

int result_box_height(int window_height)
{
    // Header 62, status bar 29, body padding 24, results title 44; each box has 12 px around it.
    constexpr int FIXED = 62 + 29 + 24 + 44;
    // At 600 px: (600 - 159) / 3 - 12 = 135. From 675 px up the box stays at its full 160.
    return std::clamp((window_height - FIXED) / 3 - 12, 90, RESULT_BOX_HEIGHT);
}

imaging::Size final_preview_box(int window_height)
{
    // Header 62 and two paddings of 24; each panel's title, border and spacing take 48 px.
    constexpr int FIXED = 62 + 24 + 24;
    constexpr int PER_PANEL = 48;
    // At 600 px: (600 - 110) / 3 - 48 = 115; the full 160 is reached at 734 px.
    return { FINAL_PREVIEW_BOX.width, std::clamp((window_height - FIXED) / 3 - PER_PANEL, 60, FINAL_PREVIEW_BOX.height) };
}

} // namespace manual_crop
