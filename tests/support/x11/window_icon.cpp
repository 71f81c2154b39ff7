#include "window_icon.hpp"

#include "tk/interpreter.hpp"

#include <string>

#include <X11/Xlib.h> // last: its macros rewrite names

namespace testing_support {

bool has_window_icon(const tk::Widget& window)
{
    tk::update();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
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
    const int got = XGetWindowProperty(display, wrapper, XInternAtom(display, "_NET_WM_ICON", False), 0, 4, False,
        AnyPropertyType, &type, &format, &items, &after, &data);
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return got == Success && items > 0;
}

} // namespace testing_support
