#pragma once
// What the Windows drawings of text share: UTF-8 to UTF-16, a memory DC with a font and a 32-bit
// top-down bitmap whose objects are freed however the drawing ends, and lines shaped by Uniscribe
// (which also picks a font for the scripts the named family lacks: Segoe UI has no Devanagari).
#include <windows.h>
#include <usp10.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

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

// One line of text shaped with the font selected into `dc` and the fallbacks Uniscribe picks.
class ShapedLine {
public:
    ShapedLine(HDC dc, std::wstring_view text)
    {
        if (text.empty())
            return;
        const int length = static_cast<int>(text.size());
        ScriptStringAnalyse(dc, text.data(), length, length * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK | SSA_LINK, 0,
            nullptr, nullptr, nullptr, nullptr, nullptr, &m_analysis);
    }
    ~ShapedLine()
    {
        if (m_analysis)
            ScriptStringFree(&m_analysis);
    }
    ShapedLine(const ShapedLine&) = delete;
    ShapedLine& operator=(const ShapedLine&) = delete;

    SIZE size() const
    {
        const SIZE* size = m_analysis ? ScriptString_pSize(m_analysis) : nullptr;
        return size ? *size : SIZE { 0, 0 };
    }
    // Where the line may be broken between characters: a character stop before each position.
    std::vector<bool> character_stops(std::size_t length) const
    {
        std::vector<bool> stops(length, true);
        const SCRIPT_LOGATTR* attributes = m_analysis ? ScriptString_pLogAttr(m_analysis) : nullptr;
        if (attributes)
            for (std::size_t i = 0; i < length; ++i)
                stops[i] = attributes[i].fCharStop;
        return stops;
    }
    // Draws into the device context the line was shaped for, in its text colour.
    void draw(int x, int y) const
    {
        if (m_analysis)
            ScriptStringOut(m_analysis, x, y, 0, nullptr, 0, 0, FALSE);
    }

private:
    SCRIPT_STRING_ANALYSIS m_analysis = nullptr;
};

} // namespace tk::gdi
