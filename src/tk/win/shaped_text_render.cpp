// On Windows Tk draws through GDI, which shapes Devanagari itself; shaped text is drawn through
// Uniscribe into an image, so that the labels and canvases that show it are the same on both systems.
// Uniscribe is asked directly (not DrawText) because it also picks a font for the scripts the named
// family lacks (Segoe UI has no Devanagari) and measures the text as shaped, which GDI's extents do
// not do everywhere.
#include "tk/shaped_text.hpp"

#include "imaging/color.hpp"

#include <windows.h>
#include <usp10.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace tk {
namespace {

// Pixels per point, matching `tk scaling` so that shaped and plain labels of one size look alike.
constexpr double PIXELS_PER_POINT = 96.0 / 72.0;

std::optional<imaging::Color> color_of(const std::string& text)
{
    util::Result<imaging::Color> color = imaging::parse_hex_color(text);
    return color.ok() ? std::optional(color.value()) : std::nullopt;
}

std::wstring wide_of(std::string_view text)
{
    if (text.empty())
        return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(0, length)), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// GDI objects freed in the reverse order of their making, whatever way the drawing ends.
struct Gdi {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    ~Gdi()
    {
        if (dc)
            DeleteDC(dc);
        if (bitmap)
            DeleteObject(bitmap);
        if (font)
            DeleteObject(font);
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

int line_width(HDC dc, std::wstring_view text) { return static_cast<int>(ShapedLine(dc, text).size().cx); }

// The longest start of `word` (at least one character) that fits `width`, cut at a character stop.
std::size_t fitting_start(HDC dc, std::wstring_view word, int width)
{
    const std::vector<bool> stops = ShapedLine(dc, word).character_stops(word.size());
    std::size_t fits = 0;
    for (std::size_t cut = 1; cut < word.size(); ++cut) {
        if (!stops[cut])
            continue;
        if (line_width(dc, word.substr(0, cut)) > width)
            break;
        fits = cut;
    }
    if (fits == 0) { // not even one character fits: it goes on a line of its own
        fits = 1;
        while (fits < word.size() && !stops[fits])
            ++fits;
    }
    return fits;
}

// The lines of `text`: broken at each newline, as Pango does, and where a wrap width is given, at the
// spaces before a word that would pass it; a word wider than the whole width is broken inside.
std::vector<std::wstring> lines_of(HDC dc, const std::wstring& text, int wrap_width)
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        std::wstring_view paragraph = std::wstring_view(text).substr(start, end - start);
        if (wrap_width <= 0) {
            lines.emplace_back(paragraph);
        } else {
            std::wstring line;
            std::size_t at = 0;
            do {
                const std::size_t word_end = std::min(paragraph.find(L' ', paragraph.find_first_not_of(L' ', at)), paragraph.size());
                std::wstring_view piece = paragraph.substr(at, word_end - at); // its leading spaces and the word
                if (!line.empty() && line_width(dc, line + std::wstring(piece)) > wrap_width) {
                    lines.push_back(line);
                    line.clear();
                    piece.remove_prefix(std::min(piece.find_first_not_of(L' '), piece.size()));
                }
                while (line.empty() && line_width(dc, piece) > wrap_width) {
                    const std::size_t cut = fitting_start(dc, piece, wrap_width);
                    lines.emplace_back(piece.substr(0, cut));
                    piece.remove_prefix(cut);
                }
                line += piece;
                at = word_end;
            } while (at < paragraph.size());
            lines.push_back(line);
        }
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace

imaging::Image render_text(std::string_view text, const TextStyle& style)
{
    Gdi gdi;
    if (!gdi.dc)
        throw std::bad_alloc();
    const std::wstring family = wide_of(style.family);
    // A negative height asks for the em size in pixels, as Pango's absolute size does.
    gdi.font = CreateFontW(-static_cast<int>(std::lround(style.size * PIXELS_PER_POINT)), 0, 0, 0,
        style.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, family.c_str());
    if (gdi.font)
        SelectObject(gdi.dc, gdi.font);

    const std::wstring wide = wide_of(text);
    std::vector<std::wstring> lines = lines_of(gdi.dc, wide, style.wrap_width);
    TEXTMETRICW metrics {};
    GetTextMetricsW(gdi.dc, &metrics);
    // Every line is as high as the tallest one, whose fallback font may stand higher than the font named.
    int line_height = static_cast<int>(metrics.tmHeight), widest = 0;
    for (const std::wstring& line : lines) {
        const SIZE size = ShapedLine(gdi.dc, line).size();
        line_height = std::max(line_height, static_cast<int>(size.cy));
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    const int width = std::max(1, style.wrap_width > 0 ? style.wrap_width : widest);
    const int height = std::max(1, line_height * static_cast<int>(lines.size()));

    // White on black gives the coverage of every pixel; the colours are laid on afterwards, so the
    // edges of the glyphs blend with the background (or become alpha where there is none).
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    gdi.bitmap = CreateDIBSection(gdi.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!gdi.bitmap || !bits)
        throw std::bad_alloc();
    SelectObject(gdi.dc, gdi.bitmap);
    SetBkMode(gdi.dc, TRANSPARENT);
    SetTextColor(gdi.dc, RGB(255, 255, 255));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ShapedLine line(gdi.dc, lines[i]);
        const int x = style.centred ? std::max(0, (width - static_cast<int>(line.size().cx)) / 2) : 0;
        line.draw(x, static_cast<int>(i) * line_height);
    }
    GdiFlush();

    // On a background the text is opaque and goes to Tk as RGB: Tk tracks partly transparent photos
    // as regions of runs, which is slow for antialiased text.
    const std::optional<imaging::Color> background = color_of(style.background);
    const imaging::Color ink = color_of(style.colour).value_or(imaging::kBlack);
    const bool opaque = background.has_value();
    imaging::Image image(width, height, opaque ? imaging::Mode::RGB : imaging::Mode::RGBA);
    const int channels = image.channels();
    const auto* source = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source + static_cast<std::size_t>(y) * width * 4;
        std::uint8_t* out = image.row(y);
        for (int x = 0; x < width; ++x, in += 4, out += channels) {
            const unsigned cover = std::max({ in[0], in[1], in[2] });
            if (opaque) {
                auto blend = [cover](unsigned under, unsigned over) {
                    return static_cast<std::uint8_t>((under * (255 - cover) + over * cover + 127) / 255);
                };
                out[0] = blend(background->r, ink.r);
                out[1] = blend(background->g, ink.g);
                out[2] = blend(background->b, ink.b);
            } else {
                out[0] = ink.r;
                out[1] = ink.g;
                out[2] = ink.b;
                out[3] = static_cast<std::uint8_t>(cover);
            }
        }
    }
    return image;
}

} // namespace tk
