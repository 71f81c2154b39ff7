// The zoomable view: its arithmetic by tables, and under a real X server the picture it puts on the
// canvas compared with resizing the whole image and cropping what the canvas shows.
#include "tk_harness.hpp"

#include "imaging/geometry.hpp"
#include "tk/interpreter.hpp"
#include "tk/zoom_view.hpp"

#include <cstdlib>

using namespace testing_support;
using imaging::Box;
using imaging::Size;
using tk::ViewOrigin;

namespace {

// A rule that puts the image's top-left corner at a fixed canvas point, as a window that keeps a
// point of the page under the pointer would; it can push the image off the canvas's edges.
tk::OriginRule fixed_origin(int x, int y)
{
    return [x, y](Size, Size) { return ViewOrigin { x, y }; };
}

TEST(ZoomGeometry, DisplayOriginAndVisiblePart)
{
    struct Case {
        const char* why;
        Size image;
        double zoom;
        Size canvas;
        Size display;
        ViewOrigin origin;
        Box visible;
    };
    const Case cases[] = {
        { "fitted page, centred both ways", { 600, 800 }, 0.59375, { 700, 500 }, { 356, 475 }, { 172, 12 }, { 0, 0, 356, 475 } },
        { "canvas not laid out yet", { 600, 800 }, 0.3125, { 1, 1 }, { 187, 250 }, { 0, 0 }, { 0, 0, 1, 1 } },
        { "a side under one pixel is raised to one", { 1, 900 }, 475.0 / 900, { 700, 500 }, { 1, 475 }, { 349, 12 }, { 0, 0, 1, 475 } },
        { "small page enlarged", { 40, 30 }, 2.5, { 700, 500 }, { 100, 75 }, { 300, 212 }, { 0, 0, 100, 75 } },
        { "A4 at 400 %: only the top-left corner shows", { 1488, 2105 }, 4.0, { 1250, 400 }, { 5952, 8420 }, { 0, 0 }, { 0, 0, 1250, 400 } },
        { "wider than the canvas, lower than it", { 1000, 100 }, 2.0, { 700, 500 }, { 2000, 200 }, { 0, 150 }, { 0, 0, 700, 200 } },
        { "odd surplus rounds down", { 10, 10 }, 1.0, { 15, 16 }, { 10, 10 }, { 2, 3 }, { 0, 0, 10, 10 } },
        { "working image of the largest size at 5 %", { 14138, 20000 }, 0.05, { 1250, 400 }, { 706, 1000 }, { 272, 0 }, { 0, 0, 706, 400 } },
    };
    for (const Case& c : cases) {
        const tk::ViewGeometry geometry = tk::view_geometry(c.image, c.zoom, c.canvas, tk::centred_origin);
        EXPECT_EQ(geometry.display, c.display) << c.why;
        EXPECT_EQ(geometry.origin, c.origin) << c.why;
        EXPECT_EQ(geometry.visible, c.visible) << c.why;
    }
}

TEST(ZoomGeometry, OtherOriginRulesCutTheVisiblePartOnEverySide)
{
    struct Case {
        const char* why;
        Size display;
        ViewOrigin origin;
        Size canvas;
        Box visible;
    };
    const Case cases[] = {
        { "pushed up and left", { 300, 200 }, { -100, -50 }, { 150, 100 }, { 100, 50, 250, 150 } },
        { "cut at the right and the bottom", { 300, 200 }, { 20, 30 }, { 150, 100 }, { 0, 0, 130, 70 } },
        { "cut on all four sides", { 300, 200 }, { -10, -10 }, { 100, 50 }, { 10, 10, 110, 60 } },
        { "wholly right of the canvas", { 300, 200 }, { 150, 0 }, { 150, 100 }, {} },
        { "wholly above the canvas", { 300, 200 }, { 0, -200 }, { 150, 100 }, {} },
        { "a huge display far off the canvas", { 2000000000, 2000000000 }, { -1999999990, 5 }, { 100, 100 }, { 1999999990, 0, 2000000000, 95 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(tk::visible_region(c.display, c.origin, c.canvas), c.visible) << c.why;
}

TEST(ZoomGeometry, CanvasAndImageCoordinatesMapBothWays)
{
    struct Case {
        tk::ViewPoint canvas;
        ViewOrigin origin;
        double zoom;
        tk::ViewPoint image;
    };
    const Case cases[] = {
        { { 200, 50 }, { 172, 12 }, 0.59375, { 28 / 0.59375, 38 / 0.59375 } },
        { { 0, 0 }, { 172, 12 }, 0.59375, { -172 / 0.59375, -12 / 0.59375 } }, // beside the page: negative, unclamped
        { { 1250, 400 }, { 0, 0 }, 4.0, { 312.5, 100 } },
        { { 10, 10 }, { -100, -50 }, 2.0, { 55, 30 } },
        { { 7, 9 }, { 5, 5 }, 1.0, { 2, 4 } },
    };
    for (const Case& c : cases) {
        const tk::ViewPoint image = tk::canvas_to_image(c.canvas, c.origin, c.zoom);
        EXPECT_DOUBLE_EQ(image.x, c.image.x);
        EXPECT_DOUBLE_EQ(image.y, c.image.y);
        const tk::ViewPoint back = tk::image_to_canvas(image, c.origin, c.zoom);
        EXPECT_NEAR(back.x, c.canvas.x, 1e-9);
        EXPECT_NEAR(back.y, c.canvas.y, 1e-9);
    }
    // A zero zoom never divides by zero.
    EXPECT_DOUBLE_EQ(tk::canvas_to_image({ 1, 0 }, {}, 0.0).x, 10000.0);
}

imaging::Image pattern(int width, int height)
{
    imaging::Image image(width, height, imaging::Mode::RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                image.pixel(x, y)[c] = static_cast<std::uint8_t>((x * 29 + y * 53 + c * 80 + (x * y) % 17) & 0xFF);
    return image;
}

int largest_difference(const imaging::Image& a, const imaging::Image& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < a.byte_size(); ++i)
        largest = std::max(largest, std::abs(int(a.data()[i]) - int(b.data()[i])));
    return largest;
}

class ZoomViewOnCanvas : public TkTest {
protected:
    tk::Canvas make_canvas(int width, int height)
    {
        tk::Canvas canvas(host(), { { "-width", width }, { "-height", height }, { "-highlightthickness", 0 }, { "-bd", 0 }, { "-bg", "#06101c" } });
        canvas.pack();
        tk::update();
        return canvas;
    }
    static CanvasItem page_item(const tk::Canvas& canvas)
    {
        for (const CanvasItem& item : canvas_items(canvas))
            if (item.type == "image")
                return item;
        return {};
    }
};

TEST_F(ZoomViewOnCanvas, ShowsExactlyTheCanvasPartOfTheWholeZoomedImage)
{
    const imaging::Image image = pattern(157, 211);
    struct Rule {
        const char* name;
        tk::OriginRule rule;
    };
    const Rule rules[] = { { "centred", tk::centred_origin }, { "pushed up-left", fixed_origin(-37, -21) }, { "offset", fixed_origin(15, 40) } };
    const Size canvases[] = { { 120, 90 }, { 400, 300 } };
    const double zooms[] = { 0.3, 1.0, 2.37, 4.0 };
    for (const Size& canvas_size : canvases) {
        tk::Canvas canvas = make_canvas(canvas_size.width, canvas_size.height);
        ASSERT_EQ(canvas.width(), canvas_size.width);
        for (const Rule& rule : rules)
            for (double zoom : zooms) {
                const std::string where = std::string(rule.name) + " at " + std::to_string(zoom) + " on " + std::to_string(canvas_size.width);
                tk::ZoomView view(canvas, {}, rule.rule);
                view.set_image(&image);
                ASSERT_TRUE(view.draw(zoom).ok()) << where;
                ASSERT_TRUE(view.geometry()) << where;
                const tk::ViewGeometry geometry = *view.geometry();
                EXPECT_EQ(geometry, tk::view_geometry({ 157, 211 }, zoom, canvas_size, rule.rule)) << where;
                const CanvasItem item = page_item(canvas);
                ASSERT_EQ(item.coords.size(), 2u) << where;
                EXPECT_EQ(item.coords[0], geometry.origin.x + geometry.visible.left) << where;
                EXPECT_EQ(item.coords[1], geometry.origin.y + geometry.visible.top) << where;

                auto whole = imaging::resize_region(image, geometry.display, { 0, 0, geometry.display.width, geometry.display.height });
                ASSERT_TRUE(whole.ok());
                auto expected = imaging::crop(*whole, geometry.visible);
                ASSERT_TRUE(expected.ok());
                const imaging::Image shown = photo_pixels(item.image);
                ASSERT_EQ(shown.width(), expected->width()) << where;
                ASSERT_EQ(shown.height(), expected->height()) << where;
                EXPECT_EQ(largest_difference(shown, *expected), 0) << where;
                EXPECT_EQ(view.resample_count(), 1) << where;
            }
        canvas.destroy();
    }
}

// Dark strokes on a light page: at a strong zoom-out the Lanczos passes ring past black and white and
// are clipped, where a part computed in other steps than the whole would show.
imaging::Image printed_page(int width, int height)
{
    imaging::Image image(width, height, imaging::Mode::RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool ink = (y % 29) < 9 && ((x / 6 + y / 29) % 4) != 0 && ((x * 5 + y) % 11) < 7;
            for (int c = 0; c < 3; ++c)
                image.pixel(x, y)[c] = static_cast<std::uint8_t>(ink ? 15 + 10 * c : 245 - ((x + y + c * 7) % 23));
        }
    return image;
}

TEST_F(ZoomViewOnCanvas, StrongZoomOutsOfALargeImageShowExactlyTheCanvasPartOfTheWholeZoomedImage)
{
    // Odd sides, a canvas narrower than the zoomed page at the weaker zooms and wider at the
    // stronger ones, and origins that cut the page on each side.
    const imaging::Image image = printed_page(2411, 3203);
    struct Rule {
        const char* name;
        tk::OriginRule rule;
    };
    const Rule rules[] = { { "centred", tk::centred_origin }, { "pushed up-left", fixed_origin(-61, -143) }, { "offset", fixed_origin(7, 19) } };
    const double factors[] = { 4.0, 4.3, 5.0, 7.7, 10.0, 13.0, 20.0 };
    tk::Canvas canvas = make_canvas(419, 301);
    for (const Rule& rule : rules)
        for (double factor : factors) {
            const double zoom = 1.0 / factor;
            const std::string where = std::string(rule.name) + " at 1/" + std::to_string(factor);
            tk::ZoomView view(canvas, {}, rule.rule);
            view.set_image(&image);
            ASSERT_TRUE(view.draw(zoom).ok()) << where;
            ASSERT_TRUE(view.geometry()) << where;
            const tk::ViewGeometry geometry = *view.geometry();
            auto whole = imaging::resize_region(image, geometry.display, { 0, 0, geometry.display.width, geometry.display.height });
            ASSERT_TRUE(whole.ok());
            auto expected = imaging::crop(*whole, geometry.visible);
            ASSERT_TRUE(expected.ok());
            const imaging::Image shown = photo_pixels(page_item(canvas).image);
            ASSERT_EQ(shown.width(), expected->width()) << where;
            ASSERT_EQ(shown.height(), expected->height()) << where;
            EXPECT_EQ(largest_difference(shown, *expected), 0) << where;
        }
    canvas.destroy();
}

TEST_F(ZoomViewOnCanvas, APagePushedOffTheCanvasShowsNothingAndKeepsItsMapping)
{
    const imaging::Image image = pattern(300, 200);
    tk::Canvas canvas = make_canvas(200, 150);
    tk::ZoomView view(canvas, {}, fixed_origin(500, 0));
    view.set_image(&image);
    ASSERT_TRUE(view.draw(1.0).ok());
    // Nothing of the page lies on the canvas: nothing resampled, no page item, and the mapping stays
    // for the pointer, which may drag the page back.
    EXPECT_EQ(view.resample_count(), 0);
    EXPECT_TRUE(canvas.find_withtag(tk::ZoomView::PAGE_TAG).empty());
    ASSERT_TRUE(view.geometry().has_value());
    EXPECT_EQ(view.geometry()->display, (Size { 300, 200 }));
    EXPECT_EQ(view.origin(), (ViewOrigin { 500, 0 }));

    // A page shown, then pushed off by its window: its item goes, and nothing is resampled for that.
    ViewOrigin at { 0, 0 };
    tk::ZoomView moved(canvas, {}, [&at](Size, Size) { return at; });
    moved.set_image(&image);
    ASSERT_TRUE(moved.draw(1.0).ok());
    EXPECT_EQ(canvas.find_withtag(tk::ZoomView::PAGE_TAG).size(), 1u);
    at = { 0, -200 };
    ASSERT_TRUE(moved.draw(1.0).ok());
    EXPECT_TRUE(canvas.find_withtag(tk::ZoomView::PAGE_TAG).empty());
    EXPECT_EQ(moved.resample_count(), 1);
}

TEST_F(ZoomViewOnCanvas, AResampleThatFailsLeavesNoPageAndSaysSo)
{
    const imaging::Image image = pattern(300, 200);
    tk::Canvas canvas = make_canvas(200, 150);
    tk::ZoomView view(canvas);
    view.set_image(&image);
    ASSERT_TRUE(view.draw(1.0).ok());
    util::Status huge = view.draw(1.0e7);
    EXPECT_FALSE(huge.ok()) << "a display of 2e9 pixels a side";
    EXPECT_TRUE(canvas.find_withtag(tk::ZoomView::PAGE_TAG).empty());
    EXPECT_FALSE(view.geometry().has_value());
}

TEST_F(ZoomViewOnCanvas, ResamplesOnlyWhenWhatTheCanvasShowsChanges)
{
    const imaging::Image image = pattern(300, 200);
    tk::Canvas canvas = make_canvas(200, 150);
    tk::ZoomView view(canvas);
    view.set_image(&image);
    ASSERT_TRUE(view.draw(2.0).ok());
    EXPECT_EQ(view.resample_count(), 1);

    // Overlays come and go without a resample; a draw removes them and keeps the page item.
    const int page = canvas.find_withtag(tk::ZoomView::PAGE_TAG).at(0);
    for (int motion = 0; motion < 5; ++motion) {
        ASSERT_TRUE(view.draw(2.0).ok());
        canvas.create_rectangle(10, 10, 50 + motion, 60, { { "-outline", "#f59e0b" } });
    }
    EXPECT_EQ(canvas.find_all().size(), 2u);
    view.clear_overlays();
    EXPECT_EQ(canvas.find_all(), (std::vector<int> { page }));
    EXPECT_EQ(view.resample_count(), 1);

    // A zoom that shows other pixels resamples once.
    ASSERT_TRUE(view.draw(2.5).ok());
    EXPECT_EQ(view.resample_count(), 2);
    // A zoom whose truncated size is the same shows the same pixels: no resample.
    ASSERT_TRUE(view.draw(2.5001).ok());
    EXPECT_EQ(view.resample_count(), 2);

    // The same image handed over again (its pixels may have changed) is resampled.
    view.set_image(&image);
    ASSERT_TRUE(view.draw(2.5).ok());
    EXPECT_EQ(view.resample_count(), 3);

    // A larger canvas shows more of the page: one resample. A small image on a canvas that grows only
    // moves: no resample.
    canvas.configure({ { "-width", 260 } });
    tk::update();
    ASSERT_TRUE(view.draw(2.5).ok());
    EXPECT_EQ(view.resample_count(), 4);
    ASSERT_TRUE(view.draw(0.5).ok());
    EXPECT_EQ(view.resample_count(), 5);
    EXPECT_EQ(view.origin(), (ViewOrigin { 55, 25 }));
    canvas.configure({ { "-width", 300 } });
    tk::update();
    ASSERT_TRUE(view.draw(0.5).ok());
    EXPECT_EQ(view.resample_count(), 5);
    EXPECT_EQ(view.origin(), (ViewOrigin { 75, 25 }));
    EXPECT_EQ(page_item(canvas).coords, (std::vector<double> { 75, 25 }));

    // Without an image the canvas is empty; clear() drops everything.
    view.set_image(nullptr);
    ASSERT_TRUE(view.draw(0.5).ok());
    EXPECT_TRUE(canvas.find_all().empty());
    EXPECT_FALSE(view.geometry());
    view.set_image(&image);
    ASSERT_TRUE(view.draw(0.5).ok());
    canvas.create_line({ 0, 0, 5, 5 });
    view.clear();
    EXPECT_TRUE(canvas.find_all().empty());
    EXPECT_FALSE(view.geometry());
    // The image goes with it: the next draw has nothing to show.
    ASSERT_TRUE(view.draw(0.5).ok());
    EXPECT_TRUE(canvas.find_all().empty());
    EXPECT_FALSE(view.geometry());
}

TEST_F(ZoomViewOnCanvas, FitsStepsAndWheelsByItsRulesAndDrawsAtTheZoomItHolds)
{
    const imaging::Image image = pattern(400, 200);
    tk::Canvas canvas = make_canvas(220, 120);
    constexpr tk::ZoomRules rules { .fit_margin = 20, .least_fit_box = { 100, 50 }, .fit_maximum = 0.75, .least_zoom = 0.25,
        .most_zoom = 2.0, .button_steps = { .in = 2.0, .out = 0.5 }, .wheel_steps = { .in = 1.5, .out = 0.75 } };
    tk::ZoomView view(canvas, rules);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    // Nothing to fit: the zoom stays.
    EXPECT_FALSE(view.fit());
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);

    view.set_image(&image);
    ASSERT_TRUE(view.fit());
    EXPECT_DOUBLE_EQ(view.zoom(), 0.5) << "the canvas less 20: 200 / 400 beside 100 / 200";
    ASSERT_TRUE(view.draw().ok());
    EXPECT_EQ(view.geometry()->display, (Size { 200, 100 }));
    EXPECT_EQ(view.origin(), (ViewOrigin { 10, 10 }));

    view.step(tk::ZoomDirection::In);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    view.wheel(120);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.5);
    view.wheel(120);
    EXPECT_DOUBLE_EQ(view.zoom(), 2.0) << "held to the most zoom";
    view.wheel(0);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.5);
    view.step(tk::ZoomDirection::Out);
    view.step(tk::ZoomDirection::Out);
    view.step(tk::ZoomDirection::Out);
    EXPECT_DOUBLE_EQ(view.zoom(), 0.25) << "held to the least zoom";
    view.set_zoom(9.0);
    EXPECT_DOUBLE_EQ(view.zoom(), 2.0);
    ASSERT_TRUE(view.draw().ok());
    EXPECT_EQ(view.geometry()->display, (Size { 800, 400 }));

    // A draw at a zoom given outright keeps it, beyond the rules.
    ASSERT_TRUE(view.draw(3.0).ok());
    EXPECT_DOUBLE_EQ(view.zoom(), 3.0);
    EXPECT_EQ(view.geometry()->display, (Size { 1200, 600 }));
}

} // namespace
