#pragma once
// The manual crop studio's arithmetic, free of windows: the scale a PDF page is rendered at, the zoom
// rules of the viewport, the page box under a drag, and the sizes of the previews and of the windows on the screen.
#include "imaging/geometry.hpp"
#include "tk/zoom_rules.hpp"

#include <optional>
#include <string>

namespace manual_crop {

// Pixels wanted on the longer side of a rendered page, and the bounds of its scale in pixels per point.
inline constexpr double TARGET_PAGE_SIDE = 3500.0;
inline constexpr double MIN_RENDER_SCALE = 1.0;
inline constexpr double MAX_RENDER_SCALE = 4.5;
inline constexpr double ZERO_SIDE_POINTS = 842.0; // stands in for a page whose longer side is 0

// The viewport's zoom: the page fitted inside the canvas less 25 px each way (at least 400 × 400) and
// never above 250 %; the buttons and the wheel within 5 %..400 %, "−" × 0.85, "+" × 1.18, the wheel
// × 1.1 in and × 0.9 out.
inline constexpr tk::ZoomRules ZOOM_RULES {
    .fit_margin = 25,
    .least_fit_box = { 400, 400 },
    .fit_maximum = 2.5,
    .least_zoom = 0.05,
    .most_zoom = 4.0,
    .button_steps = { .in = 1.18, .out = 0.85 },
    .wheel_steps = { .in = 1.1, .out = 0.9 },
};

inline constexpr int MIN_CROP_SIDE = 30; // page pixels, each direction

inline constexpr imaging::Size RESULT_PREVIEW_BOX { 225, 105 };
inline constexpr imaging::Size FINAL_PREVIEW_BOX { 450, 160 };
inline constexpr int ENHANCER_PREVIEW_SIDE = 1100;

// 3500 over the page's longer side in points (842 when that is 0), held within 1..4.5.
double render_scale(double width_points, double height_points);

// How the page lies on the canvas: its top-left corner and the scale (the zoom view places it).
struct ViewMapping {
    int origin_x = 0;
    int origin_y = 0;
    double zoom = 1.0;
    friend bool operator==(const ViewMapping&, const ViewMapping&) = default;
};

struct PagePoint {
    double x = 0, y = 0;
    friend bool operator==(const PagePoint&, const PagePoint&) = default;
};
// Whether a canvas point lies on the page drawn by `view`, edges included, the page's drawn extent
// taken untruncated.
bool on_page(const ViewMapping& view, imaging::Size page, double canvas_x, double canvas_y);

// The page box between two page points, in any order: each coordinate rounded half to even and held
// to the page. Absent when it is under MIN_CROP_SIDE in either direction.
std::optional<imaging::Box> selection_box(PagePoint a, PagePoint b, imaging::Size page);

// The zoom read-out: per cent rounded half to even, then "%".
std::string zoom_text(double zoom);

// The enhancer's working preview: the photo itself up to ENHANCER_PREVIEW_SIDE on its longer side,
// else scaled so that side is 1100 (each side truncated, at least 1).
imaging::Size enhancer_preview_size(imaging::Size photo);
// The box the enhancer's preview is fitted into for a view of this size.
imaging::Size enhancer_view_box(imaging::Size view);

} // namespace manual_crop

namespace manual_crop {

// A window's size on this screen: as wanted, but never more than the screen less room for the
// title bar and the panel (40 px across, 80 px down), so every control stays reachable, and never
// less than 320 × 240 (tk::fit_to_screen).
inline constexpr imaging::Size SCREEN_MARGIN { 40, 80 };
inline constexpr imaging::Size LEAST_WINDOW { 320, 240 };
imaging::Size window_size_on_screen(imaging::Size wanted, imaging::Size screen);

// The height of each of the crop window's three result boxes in a window of this height: 160 px
// where they fit, smaller (down to 90 px) where the screen is low.
inline constexpr int RESULT_BOX_HEIGHT = 160;
int result_box_height(int window_height);

// The box the final preview fits each crop into in a window of this height: FINAL_PREVIEW_BOX where
// the three panels have room for it, lower (down to 60 px) where the screen is low.
imaging::Size final_preview_box(int window_height);

} // namespace manual_crop
