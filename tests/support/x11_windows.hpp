#pragma once
// Looking for a program's window on the X display from outside the program. Include it after every
// other header: Xlib's macros (None, Bool, Status) rewrite names.
#include <string>

#include <X11/Xlib.h>

namespace testing_support {

// Windows of other programs come and go while we look: an error about a window that has just gone
// must not end the test process (Xlib's default handler exits).
inline int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

inline Display* open_display_for_lookups(const char* name = nullptr)
{
    XSetErrorHandler(ignore_x_errors);
    return XOpenDisplay(name);
}

// Whether a window with this title is on the display (a window manager or Tk may wrap it, so the
// search goes two levels below `window`).
inline bool window_titled(Display* display, Window window, const std::string& title, int depth = 0)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        bool match = title == name;
        XFree(name);
        if (match)
            return true;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (depth == 2 || !XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = window_titled(display, children[i], title, depth + 1);
    if (children)
        XFree(children);
    return found;
}

} // namespace testing_support
