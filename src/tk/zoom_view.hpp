#pragma once
// One zoomable picture on a canvas, shared by the windows that show a page or a photo at a zoom and
// draw a crop over it (document resizer, manual crop studio, photo and signature resizer).
//
// Those windows have no scrolling: whatever lies beyond the canvas is never seen. So the view
// resamples only the part of the zoomed image that the canvas shows, with the same Lanczos filter
// (the pixels are those of resizing the whole image and cropping it), and keeps that picture until
// the image, the zoom or the canvas size changes. Overlays (crop rectangle, shading, handles, labels)
// are ordinary canvas items drawn on top by the window; drawing or moving them never resamples.
//
// Contents:
//   ViewOrigin, ViewPoint, ViewGeometry      plain values
//   OriginRule, centred_origin               where a window puts the zoomed image on its canvas
//   display_size, visible_region,
//   view_geometry                            which part of the zoomed image the canvas shows
//   canvas_to_image, image_to_canvas         the mapping between canvas and image coordinates
//   ZoomView                                 the zoom (by the window's ZoomRules, zoom_rules.hpp),
//                                            the canvas items and the cached picture
// Everything above ZoomView is pure arithmetic and needs no display.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "tk/canvas.hpp"
#include "tk/photo.hpp"
#include "tk/zoom_rules.hpp"
#include "util/result.hpp"

#include <functional>
#include <optional>

namespace tk {

// Canvas position of the zoomed image's top-left pixel, in whole canvas pixels.
struct ViewOrigin {
    int x = 0;
    int y = 0;
    friend bool operator==(const ViewOrigin&, const ViewOrigin&) = default;
};

// A point in canvas or image coordinates, fractional.
struct ViewPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};

// What one draw shows.
struct ViewGeometry {
    imaging::Size display;  // the whole image at the zoom, in canvas pixels (display_size)
    ViewOrigin origin;      // where the display's top-left pixel lies on the canvas
    imaging::Box visible;   // the part of the display that falls on the canvas, in display pixels;
                            // empty (0 × 0) when none does
    friend bool operator==(const ViewGeometry&, const ViewGeometry&) = default;
};

// A window's rule for placing the zoomed image (display) on a canvas of the given size.
using OriginRule = std::function<ViewOrigin(imaging::Size canvas, imaging::Size display)>;

// Centred on each axis where the display is smaller than the canvas, against the left or top edge
// where it is larger: (max(0, ⌊(canvas − display) / 2⌋) on each axis.
ViewOrigin centred_origin(imaging::Size canvas, imaging::Size display);

// The zoomed size: each side the image's side × zoom truncated toward zero, at least 1.
imaging::Size display_size(imaging::Size image, double zoom);

// The part of a display placed at `origin` that a canvas of `canvas` pixels covers, in display pixels
// (the display's pixel (u, v) lies at canvas (origin.x + u, origin.y + v)); empty when none.
imaging::Box visible_region(imaging::Size display, ViewOrigin origin, imaging::Size canvas);

// display_size, the window's origin and visible_region together.
ViewGeometry view_geometry(imaging::Size image, double zoom, imaging::Size canvas, const OriginRule& rule);

// The image point under a canvas point: ((x − origin.x) / zoom, (y − origin.y) / zoom), neither rounded
// nor clamped; a zoom under 0.0001 counts as 0.0001.
ViewPoint canvas_to_image(ViewPoint canvas_point, ViewOrigin origin, double zoom);
// Where an image point is drawn: (origin.x + u × zoom, origin.y + v × zoom).
ViewPoint image_to_canvas(ViewPoint image_point, ViewOrigin origin, double zoom);

// The zoomed picture on a canvas. The window owns the image and the canvas; the view owns the zoom,
// one canvas item (tagged PAGE_TAG) and the photo it shows.
// Use: set_image after every change of the image; fit, step, wheel or set_zoom to change the zoom by
// the window's rules; a window's render is draw(), then its overlays, then geometry() for the mapping;
// a drag that only moves an overlay changes that item (coords) and need not call draw at all. A window
// that empties the canvas itself ("delete all") gets the page item back at the next draw, without a
// resample. None of the zoom operations draws: the window draws when it is ready to.
class ZoomView {
public:
    static constexpr const char* PAGE_TAG = "zoom_view_page";

    ZoomView() = default;
    explicit ZoomView(Canvas canvas, ZoomRules rules = {}, OriginRule origin_rule = centred_origin);

    // The zoom the next draw() shows: 1 until it is changed.
    double zoom() const { return m_zoom; }
    const ZoomRules& rules() const { return m_rules; }
    // The zoom asked for, held by the rules (ZoomRules::clamp).
    void set_zoom(double zoom);
    // The zoom that fits the image into the canvas's current size (ZoomRules::fit); false, and the
    // zoom left as it was, without an image.
    bool fit();
    // One button press, one wheel event (ZoomRules::step, ZoomRules::wheel).
    void step(ZoomDirection direction);
    void wheel(int delta);

    // The image to show, borrowed: it must stay alive and unchanged until the next set_image or clear.
    // Call it again after every change of the image (a new image, or pixels edited in place): that
    // is what drops the cached picture. nullptr shows nothing.
    void set_image(const imaging::Image* image);
    // No image: the canvas is emptied and the cached picture dropped.
    void clear();

    // Removes every canvas item but the page (the window redraws its overlays afterwards) and shows
    // the image at `zoom`, placed by the origin rule on the canvas's current size. Resamples only
    // when the image, the zoomed size or the part the canvas shows differs from the last resample's
    // (a zoom or a canvas size that changes neither reuses the picture). Without an image
    // the canvas is left empty and geometry() is none. A failed resample leaves the canvas without
    // the page and returns the error; geometry() is then none.
    util::Status draw();
    // The same at `zoom` exactly as given, which becomes the view's zoom (no rule holds it).
    util::Status draw(double zoom);
    // Removes the window's overlays (every item but the page) without touching the page.
    void clear_overlays() const;

    // The last draw's geometry; none before the first draw, after clear() and without an image
    // (a window whose origin must outlive the page keeps its own copy).
    const std::optional<ViewGeometry>& geometry() const { return m_geometry; }
    // The last draw's origin; (0, 0) while geometry() is none.
    ViewOrigin origin() const { return m_geometry ? m_geometry->origin : ViewOrigin {}; }
    // How many times the view resampled since it was made (for tests and benchmarks).
    int resample_count() const { return m_resamples; }
    const Canvas& canvas() const { return m_canvas; }

private:
    struct Cached {
        imaging::Size display;
        imaging::Box visible;
    };

    Canvas m_canvas;
    ZoomRules m_rules;
    double m_zoom = 1.0;
    OriginRule m_origin_rule = centred_origin;
    const imaging::Image* m_image = nullptr;
    std::optional<Cached> m_cached; // what the photo holds; none when it holds nothing valid
    std::optional<Photo> m_photo;
    std::optional<ViewGeometry> m_geometry;
    Canvas::Item m_item = 0; // the page item this view made, 0 before it made one
    ViewPoint m_item_at;
    int m_resamples = 0;
};

} // namespace tk
