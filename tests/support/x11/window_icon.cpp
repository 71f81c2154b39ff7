/*
 * Asks the X server, over a second connection, for the start of the icon property on a Tk window's
 * parent. A display that will not open, or a property that is missing or of another shape, gives
 * an empty optional.
 */
#include "window_icon.hpp"

#include "tk/interpreter.hpp"

#include <string>

#include <X11/Xlib.h> // last: its macros rewrite names

namespace testing_support {

// _NET_WM_ICON on the wrapper window: width, height, then the pixels, for each picture given.
std::optional<IconSize> window_icon_size(const tk::Widget& window)
{
    // Tk's pending work must reach the server first, since the new connection sees only what the
    // server holds.
    tk::update();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    Window inner = std::stoul(tk::call_text({ "winfo", "id", window.path() }), nullptr, 16);
    Window root = 0, wrapper = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, inner, &root, &wrapper, &children, &count);
    if (children)
        XFree(children);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Offset 0 and length 2 count 32-bit units, so only the first picture's width and height are
    // fetched, however many pixels follow.
    const int got = XGetWindowProperty(display, wrapper, XInternAtom(display, "_NET_WM_ICON", False), 0, 2, False,
        AnyPropertyType, &type, &format, &items, &after, &data);
    std::optional<IconSize> size;
    if (got == Success && format == 32 && items == 2) {
        const auto* values = reinterpret_cast<const unsigned long*>(data); // format 32 comes as longs
        size = IconSize { static_cast<int>(values[0]), static_cast<int>(values[1]) };
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return size;
}

bool has_window_icon(const tk::Widget& window) { return window_icon_size(window).has_value(); }

} // namespace testing_support
