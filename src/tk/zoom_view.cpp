/*
 * Shows one image at a zoom on a canvas, resampling only the part that can be seen. The free
 * functions turn image size, zoom and canvas size into a display size, an origin and a visible
 * box. draw compares that geometry with what the photo already holds, resamples on a difference,
 * then creates, moves or leaves the page item. The cache is keyed on sizes and boxes, not on
 * pixels, so set_image has to follow every change of the image.
 */
#include "tk/zoom_view.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace tk {
namespace {

// The tag expression for every item the windows draw over the page.
const std::string OVERLAYS = std::string("!") + ZoomView::PAGE_TAG;

int zoomed_side(int side, double zoom)
{
    const double product = std::trunc(static_cast<double>(side) * zoom);
    // A huge zoom on a huge image must not overflow: such a display is never drawn whole anyway.
    return static_cast<int>(std::clamp(product, 1.0, 2.0e9));
}

// Rounds down for negative values too: -3 gives -2, where integer division would give -1.
int floor_half(int value) { return static_cast<int>(std::floor(value / 2.0)); }

} // namespace

ViewOrigin centred_origin(imaging::Size canvas, imaging::Size display)
{
    return { std::max(0, floor_half(canvas.width - display.width)), std::max(0, floor_half(canvas.height - display.height)) };
}

imaging::Size display_size(imaging::Size image, double zoom) { return { zoomed_side(image.width, zoom), zoomed_side(image.height, zoom) }; }

imaging::Box visible_region(imaging::Size display, ViewOrigin origin, imaging::Size canvas)
{
    // In 64 bits: an origin far off the canvas plus a large display must not wrap.
    const auto span = [](int offset, int length, int canvas_length) -> std::pair<int, int> {
        // Offset -50, length 300 and a 200-pixel canvas give 50 to 250: the first 50 pixels lie
        // left of the canvas and the last 50 beyond it.
        const long long first = std::max<long long>(0, -static_cast<long long>(offset));
        const long long last = std::min<long long>(length, static_cast<long long>(canvas_length) - offset);
        if (last <= first)
            return { 0, 0 };
        return { static_cast<int>(first), static_cast<int>(last) };
    };
    const auto [left, right] = span(origin.x, display.width, canvas.width);
    const auto [top, bottom] = span(origin.y, display.height, canvas.height);
    // One empty axis empties the whole box, which is why draw need only test the width.
    if (right == left || bottom == top)
        return {};
    return { left, top, right, bottom };
}

ViewGeometry view_geometry(imaging::Size image, double zoom, imaging::Size canvas, const OriginRule& rule)
{
    ViewGeometry geometry;
    geometry.display = display_size(image, zoom);
    geometry.origin = rule(canvas, geometry.display);
    geometry.visible = visible_region(geometry.display, geometry.origin, canvas);
    return geometry;
}

ViewPoint canvas_to_image(ViewPoint canvas_point, ViewOrigin origin, double zoom)
{
    // Keeps the division finite at a zoom of 0. image_to_canvas has no such floor, so the two are
    // inverses only from 0.0001 up.
    const double z = zoom < 0.0001 ? 0.0001 : zoom;
    return { (canvas_point.x - origin.x) / z, (canvas_point.y - origin.y) / z };
}

ViewPoint image_to_canvas(ViewPoint image_point, ViewOrigin origin, double zoom)
{
    return { origin.x + image_point.x * zoom, origin.y + image_point.y * zoom };
}

ZoomView::ZoomView(Canvas canvas, ZoomRules rules, OriginRule origin_rule)
    : m_canvas(std::move(canvas))
    , m_rules(rules)
    , m_origin_rule(std::move(origin_rule))
{
}

void ZoomView::set_zoom(double zoom) { m_zoom = m_rules.clamp(zoom); }

bool ZoomView::fit()
{
    if (!m_image || m_image->empty())
        return false;
    m_zoom = m_rules.fit({ m_canvas.width(), m_canvas.height() }, { m_image->width(), m_image->height() });
    return true;
}

void ZoomView::step(ZoomDirection direction) { m_zoom = m_rules.step(m_zoom, direction); }

void ZoomView::wheel(int delta) { m_zoom = m_rules.wheel(m_zoom, delta); }

util::Status ZoomView::draw() { return draw(m_zoom); }

void ZoomView::set_image(const imaging::Image* image)
{
    m_image = image;
    m_cached.reset();
}

void ZoomView::clear()
{
    set_image(nullptr);
    m_geometry.reset();
    m_photo.reset();
    m_canvas.erase("all");
}

void ZoomView::clear_overlays() const { m_canvas.erase(OVERLAYS); }

util::Status ZoomView::draw(double zoom)
{
    m_zoom = zoom;
    clear_overlays();
    // Dropped before any early return, so a failed resample cannot leave the previous geometry
    // standing.
    m_geometry.reset();
    if (!m_image || m_image->empty()) {
        m_canvas.erase(PAGE_TAG);
        return {};
    }
    const ViewGeometry geometry = view_geometry({ m_image->width(), m_image->height() }, zoom,
        { m_canvas.width(), m_canvas.height() }, m_origin_rule);
    // The image lies wholly off the canvas. The geometry is still kept for coordinate mapping, and
    // the cache stays valid should the same part come back into view.
    if (geometry.visible.width() == 0) {
        m_canvas.erase(PAGE_TAG);
        m_geometry = geometry;
        return {};
    }
    const bool current = m_cached && m_photo && m_cached->display == geometry.display && m_cached->visible == geometry.visible;
    if (!current) {
        // Invalidated before the attempt, so that after a failure the next draw tries again. The
        // counter includes failed attempts.
        m_cached.reset();
        util::Result<imaging::Image> part = imaging::resize_region(*m_image, geometry.display, geometry.visible);
        ++m_resamples;
        if (!part.ok()) {
            m_canvas.erase(PAGE_TAG);
            return part.error();
        }
        // A surviving page item refers to the photo by name, so new pixels go into the same photo
        // instead of a new one.
        if (m_photo)
            m_photo->put(part.value());
        else
            m_photo.emplace(part.value());
        m_cached = Cached { geometry.display, geometry.visible };
    }
    // The photo holds only the visible part, so its corner is offset from the origin: origin -50
    // with visible.left 50 puts it at canvas 0.
    const ViewPoint at { static_cast<double>(geometry.origin.x + geometry.visible.left),
        static_cast<double>(geometry.origin.y + geometry.visible.top) };
    // The item survives draws, and an item left as it is is not repainted: a window that redraws its
    // overlays on every pointer motion costs only the overlays.
    const std::vector<Canvas::Item> pages = m_canvas.find_withtag(PAGE_TAG);
    // Finds no item after the window or clear emptied the canvas, and m_item is then stale. A new
    // item goes on top of the stack, but the overlays were erased above, so those drawn next still
    // cover it.
    if (pages.size() != 1 || pages.front() != m_item) {
        m_canvas.erase(PAGE_TAG);
        m_item = m_canvas.create_image(at.x, at.y, { { "-image", m_photo->name() }, { "-anchor", "nw" }, { "-tags", PAGE_TAG } });
    } else if (m_item_at != at) {
        m_canvas.coords(m_item, { at.x, at.y });
    }
    m_item_at = at;
    m_geometry = geometry;
    return {};
}

} // namespace tk
