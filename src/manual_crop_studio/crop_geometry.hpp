#pragma once
// The manual crop studio's arithmetic, free of windows: the scale a PDF page is rendered at, the zoom
// that fits a page to the viewport, the page box under a drag, and the sizes of the previews and of the dialogs' placement.
#include "imaging/geometry.hpp"

#include <optional>
#include <string>

namespace manual_crop {

// Pixels wanted on the longer side of a rendered page, and the bounds of its scale in pixels per point.
inline constexpr double TARGET_PAGE_SIDE = 3500.0;
inline constexpr double MIN_RENDER_SCALE = 1.0;
inline constexpr double MAX_RENDER_SCALE = 4.5;
inline constexpr double ZERO_SIDE_POINTS = 842.0; // stands in for a page whose longer side is 0

// Zoom limits: the buttons and the wheel, and the fit (which never shows a page above 250 %).
inline constexpr double MIN_ZOOM = 0.05;
inline constexpr double MAX_ZOOM = 4.0;
inline constexpr double MAX_FIT_ZOOM = 2.5;
inline constexpr int FIT_MARGIN = 25;
inline constexpr int MIN_FIT_BOX = 400;

inline constexpr int MIN_CROP_SIDE = 30; // page pixels, each direction

inline constexpr imaging::Size RESULT_PREVIEW_BOX { 225, 105 };
inline constexpr imaging::Size FINAL_PREVIEW_BOX { 450, 160 };
inline constexpr int ENHANCER_PREVIEW_SIDE = 1100;

// 3500 over the page's longer side in points (842 when that is 0), held within 1..4.5.
double render_scale(double width_points, double height_points);

// The fitted zoom: the page inside the canvas less 25 px each way (at least 400 × 400), held within
// 0.05..2.5.
double fit_zoom(imaging::Size canvas, imaging::Size page);

// A manual zoom held within 0.05..4, not rounded.
double clamp_zoom(double zoom);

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

// A dialog of this size centred on the screen, truncated toward zero.
struct ScreenPosition {
    int x = 0, y = 0;
    friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
};
ScreenPosition centred_position(imaging::Size screen, imaging::Size dialog);

} // namespace manual_crop

namespace manual_crop {

// A window's size on this screen: as wanted, but never more than the screen less room for the
// title bar and the panel (40 px across, 80 px down), so every control stays reachable.
inline constexpr int SCREEN_MARGIN_X = 40;
inline constexpr int SCREEN_MARGIN_Y = 80;
imaging::Size window_size_on_screen(imaging::Size wanted, imaging::Size screen);

// The height of each of the crop window's three result boxes in a window of this height: 160 px
// where they fit, smaller (down to 90 px) where the screen is low.
inline constexpr int RESULT_BOX_HEIGHT = 160;
int result_box_height(int window_height);

// The box the final preview fits each crop into in a window of this height: FINAL_PREVIEW_BOX where
// the three panels have room for it, lower (down to 60 px) where the screen is low.
imaging::Size final_preview_box(int window_height);

} // namespace manual_crop
