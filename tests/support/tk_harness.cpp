#include "tk_harness.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#undef Status // Xlib's macro would rewrite util::Status

#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "tk/tcl_tk.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

namespace testing_support {

void TkTest::SetUp()
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no DISPLAY: run the tests through scripts/test, which starts Xvfb";
    util::Status started = tk::initialize("kestrolane-test");
    ASSERT_TRUE(started.ok()) << started.message();
    auto scripted = std::make_unique<ScriptedDialogs>();
    m_dialogs = scripted.get();
    tk::set_dialogs(std::move(scripted));
    tk::call({ "wm", "withdraw", "." });
    m_host = tk::create("toplevel", tk::root());
    tk::call({ "wm", "geometry", m_host.path(), "+0+0" });
}

void TkTest::TearDown()
{
    if (!tk::initialized())
        return;
    for (const tk::Widget& child : tk::root().children())
        child.destroy();
    pump();
    tk::set_dialogs(nullptr);
    m_dialogs = nullptr;
}

void pump(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        bool any = false;
        while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT))
            any = true;
        if (!any)
            break;
    }
}

void pump_for(int milliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        pump(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pump();
}

std::vector<tk::Widget> descendants(const tk::Widget& top)
{
    std::vector<tk::Widget> result;
    for (const tk::Widget& child : top.children()) {
        result.push_back(child);
        for (tk::Widget& grandchild : descendants(child))
            result.push_back(std::move(grandchild));
    }
    return result;
}

tk::Widget find_by_text(const tk::Widget& top, std::string_view text)
{
    for (const tk::Widget& widget : descendants(top)) {
        auto value = tk::try_call({ widget.path(), "cget", "-text" });
        if (value.ok() && *value == text)
            return widget;
    }
    return {};
}

void press(const tk::Widget& top, std::string_view text)
{
    tk::Widget widget = find_by_text(top, text);
    ASSERT_FALSE(widget.empty()) << "no widget with the text \"" << text << "\"";
    widget.call({ "invoke" });
}

void type_into(const tk::Widget& entry, std::string_view text)
{
    entry.call({ "delete", "0", "end" });
    entry.call({ "insert", "0", text });
    tk::call({ "event", "generate", entry.path(), "<KeyRelease>", "-keysym", "Return" });
}

void press_key(const tk::Widget& widget, std::string_view keysym)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tk::call({ "focus", "-force", widget.path() });
        tk::update();
        if (tk::call_text({ "focus" }) == widget.path())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    tk::call({ "event", "generate", widget.path(), "<KeyPress>", "-keysym", keysym });
    // The key's action may have closed the window: release the key only where it still is.
    if (widget.exists())
        tk::call({ "event", "generate", widget.path(), "<KeyRelease>", "-keysym", keysym });
}

void click(const tk::Widget& widget, int x, int y)
{
    tk::call({ "event", "generate", widget.path(), "<ButtonPress-1>", "-x", x, "-y", y, "-button", 1 });
    tk::call({ "event", "generate", widget.path(), "<ButtonRelease-1>", "-x", x, "-y", y, "-button", 1 });
    pump();
}

std::vector<CanvasItem> canvas_items(const tk::Canvas& canvas)
{
    std::vector<CanvasItem> items;
    for (int id : canvas.find_all()) {
        CanvasItem item;
        item.id = id;
        item.type = canvas.type(id);
        item.coords = canvas.coords(id);
        if (item.type == "text")
            item.text = canvas.itemcget(id, "-text");
        if (item.type == "image")
            item.image = canvas.itemcget(id, "-image");
        if (item.type != "image")
            item.fill = canvas.itemcget(id, "-fill");
        item.tags = tk::split_list(canvas.call({ "gettags", id }).object());
        items.push_back(std::move(item));
    }
    return items;
}

imaging::Image photo_pixels(const std::string& photo)
{
    Tk_PhotoHandle handle = Tk_FindPhoto(tk::interp(), photo.c_str());
    if (!handle)
        return {};
    Tk_PhotoImageBlock block {};
    Tk_PhotoGetImage(handle, &block);
    imaging::Image image(block.width, block.height, imaging::Mode::RGB);
    for (int y = 0; y < block.height; ++y) {
        const unsigned char* source = block.pixelPtr + static_cast<std::size_t>(y) * block.pitch;
        for (int x = 0; x < block.width; ++x, source += block.pixelSize)
            for (int c = 0; c < 3; ++c)
                image.pixel(x, y)[c] = source[block.offset[c]];
    }
    return image;
}

std::string save_screenshot(const tk::Widget& window, const std::string& name)
{
    tk::call({ "raise", window.toplevel().path() });
    pump();
    tk::update();
    Tk_Window tkwin = Tk_NameToWindow(tk::interp(), window.path().c_str(), Tk_MainWindow(tk::interp()));
    if (!tkwin)
        return {};
    Display* display = Tk_Display(tkwin);
    int width = Tk_Width(tkwin), height = Tk_Height(tkwin);
    // Read from the root window so that what is drawn over the window (child toplevels) shows too.
    int x = window.root_x(), y = window.root_y();
    XImage* image = XGetImage(display, RootWindow(display, Tk_ScreenNumber(tkwin)), x, y,
        static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < height; ++row) {
        auto* target = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(row) * stride);
        for (int col = 0; col < width; ++col)
            target[col] = static_cast<std::uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF;
    }
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    std::filesystem::path folder = std::filesystem::path(KL_TEST_OUTPUT_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    std::string path = (folder / (name + ".png")).string();
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

} // namespace testing_support
