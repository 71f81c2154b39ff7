/*
 * Clips the requested rectangle to the primary screen, copies it through GDI into a 32-bit bitmap
 * and repacks that as RGB. A rectangle wholly off the screen, or a failed bitmap or copy, gives a
 * default-made image.
 */
#include "screen_capture.hpp"

#include <windows.h>

#include <algorithm>

namespace testing_support {

// A Windows program always has its desktop.
const char* missing_screen() { return nullptr; }

// The desktop copied through GDI (BitBlt also takes layered windows, with CAPTUREBLT).
imaging::Image read_screen(Tk_Window, int x, int y, int width, int height)
{
    int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    // Must run before x is clamped, as it needs the negative part: on a 1920-pixel screen, x = -10
    // and width = 100 give min(100, 1930) - 10 = 90.
    width = std::min(width, screen_w - x) - std::max(0, -x);
    height = std::min(height, screen_h - y) - std::max(0, -y);
    x = std::max(0, x);
    y = std::max(0, y);
    if (width <= 0 || height <= 0)
        return {};
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    imaging::Image image;
    if (bitmap && bits) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY | CAPTUREBLT)) {
            // GDI may batch its calls, so the copy is forced to finish before the bitmap's memory
            // is read directly.
            GdiFlush();
            image = imaging::Image(width, height, imaging::Mode::RGB);
            const auto* source = static_cast<const std::uint8_t*>(bits);
            for (int row = 0; row < height; ++row) {
                const std::uint8_t* in = source + static_cast<std::size_t>(row) * width * 4;
                std::uint8_t* out = image.row(row);
                for (int col = 0; col < width; ++col, in += 4, out += 3) {
                    // The bitmap holds blue, green, red and an unused byte per pixel.
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                }
            }
        }
        // A bitmap cannot be deleted while selected into a device context.
        SelectObject(memory, previous);
    }
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return image;
}

} // namespace testing_support
