#pragma once
// What the Windows drawings of text share: UTF-8 to UTF-16, and a memory DC with a font and a
// 32-bit top-down bitmap whose objects are freed however the drawing ends.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace tk::gdi {

inline std::wstring wide_of(std::string_view text)
{
    if (text.empty())
        return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(0, length)), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// Freed in the reverse order of their making.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;

    Canvas()
    {
        if (!dc)
            throw std::bad_alloc();
    }
    ~Canvas()
    {
        if (dc)
            DeleteDC(dc);
        if (bitmap)
            DeleteObject(bitmap);
        if (font)
            DeleteObject(font);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // A negative height asks for the em size in pixels, as Tk and Pango ask for it.
    void select_font(std::string_view family, int pixels, bool bold, bool italic = false)
    {
        const std::wstring name = wide_of(family);
        font = CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, name.c_str());
        if (font)
            SelectObject(dc, font);
    }

    // A black bitmap to draw white text on: the drawn value of a pixel is the text's coverage there.
    void make_bitmap(int width, int height)
    {
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap || !bits)
            throw std::bad_alloc();
        SelectObject(dc, bitmap);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
    }

    // The coverage of pixel (x, y) of a bitmap `width` wide, once GdiFlush() has run.
    unsigned coverage(int width, int x, int y) const
    {
        const auto* p = static_cast<const std::uint8_t*>(bits) + (static_cast<std::size_t>(y) * width + x) * 4;
        return std::max({ p[0], p[1], p[2] });
    }
};

} // namespace tk::gdi
