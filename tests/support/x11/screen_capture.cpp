/*
 * Reads a rectangle of the root window on the Tk window's X screen and unpacks its pixels into an
 * RGB image. A rectangle with nothing on the screen, or a failed read, gives a default-made image.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status // Xlib's macro would rewrite util::Status

#include "screen_capture.hpp"

#include <algorithm>
#include <cstdlib>

namespace testing_support {

const char* missing_screen()
{
    return std::getenv("DISPLAY") ? nullptr : "no DISPLAY: run the tests through scripts/test, which starts Xvfb";
}

imaging::Image read_screen(Tk_Window tkwin, int x, int y, int width, int height)
{
    Display* display = Tk_Display(tkwin);
    // Only what lies on the screen can be read, and that is what the picture shows.
    int screen_w = DisplayWidth(display, Tk_ScreenNumber(tkwin)), screen_h = DisplayHeight(display, Tk_ScreenNumber(tkwin));
    // Uses x before it is clamped: on a 1280-pixel screen, x = 1200 and width = 200 leave min(200,
    // 80) - 0 = 80.
    width = std::min(width, screen_w - x) - std::max(0, -x);
    height = std::min(height, screen_h - y) - std::max(0, -y);
    x = std::max(0, x);
    y = std::max(0, y);
    if (width <= 0 || height <= 0)
        return {};
    // A rectangle reaching outside the root window would raise a BadMatch error, hence the
    // clipping first.
    XImage* screen = XGetImage(display, RootWindow(display, Tk_ScreenNumber(tkwin)), x, y,
        static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!screen)
        return {};
    imaging::Image image(width, height, imaging::Mode::RGB);
    for (int row = 0; row < height; ++row) {
        std::uint8_t* target = image.row(row);
        for (int col = 0; col < width; ++col, target += 3) {
            auto pixel = static_cast<std::uint32_t>(XGetPixel(screen, col, row));
            // Each cast keeps the low byte after the shift: 0x336699 gives 0x33, 0x66 and 0x99.
            target[0] = static_cast<std::uint8_t>(pixel >> 16);
            target[1] = static_cast<std::uint8_t>(pixel >> 8);
            target[2] = static_cast<std::uint8_t>(pixel);
        }
    }
    XDestroyImage(screen);
    return image;
}

} // namespace testing_support
