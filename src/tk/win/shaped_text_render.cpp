// On Windows Tk draws through GDI, which shapes Devanagari itself; shaped text is drawn through
// Uniscribe into an image, so that the labels and canvases that show it are the same on both systems.
// Uniscribe is asked directly (not DrawText) because it also picks a font for the scripts the named
// family lacks (Segoe UI has no Devanagari) and measures the text as shaped, which GDI's extents do
// not do everywhere.
#include "tk/shaped_text.hpp"

#include "imaging/color.hpp"
#include "tk/pictographs.hpp"
#include "tk/win/gdi_text.hpp"
#include "tk/window_system.hpp"

#include <windows.h>

#include <algorithm>
#include <cmath>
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

int line_width(HDC dc, std::wstring_view text) { return static_cast<int>(gdi::ShapedLine(dc, text).size().cx); }

// The longest start of `word` (at least one character) that fits `width`, cut at a character stop.
std::size_t fitting_start(HDC dc, std::wstring_view word, int width)
{
    const std::vector<bool> stops = gdi::ShapedLine(dc, word).character_stops(word.size());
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
    // A line with pictographs on a background (the notice that runs along the top) is drawn as the
    // labels draw theirs: GDI alone would draw boxes for them.
    const std::optional<imaging::Color> background = color_of(style.background);
    const imaging::Color ink = color_of(style.colour).value_or(imaging::kBlack);
    if (style.wrap_width == 0 && background && needs_text_image(text)) {
        window_system::LabelLook look;
        look.family = style.family;
        look.pixels = static_cast<int>(std::lround(style.size * PIXELS_PER_POINT));
        look.bold = style.bold;
        look.foreground = ink;
        look.background = *background;
        if (std::optional<imaging::Image> image = window_system::label_image(text, look))
            return std::move(*image);
    }

    gdi::Canvas canvas;
    canvas.select_font(style.family, static_cast<int>(std::lround(style.size * PIXELS_PER_POINT)), style.bold);
    const std::wstring wide = gdi::wide_of(text);
    std::vector<std::wstring> lines = lines_of(canvas.dc, wide, style.wrap_width);
    TEXTMETRICW metrics {};
    GetTextMetricsW(canvas.dc, &metrics);
    // Every line is as high as the tallest one, whose fallback font may stand higher than the font named.
    int line_height = static_cast<int>(metrics.tmHeight), widest = 0;
    for (const std::wstring& line : lines) {
        const SIZE size = gdi::ShapedLine(canvas.dc, line).size();
        line_height = std::max(line_height, static_cast<int>(size.cy));
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    const int width = std::max(1, style.wrap_width > 0 ? style.wrap_width : widest);
    const int height = std::max(1, line_height * static_cast<int>(lines.size()));

    // White on black gives the coverage of every pixel; the colours are laid on afterwards, so the
    // edges of the glyphs blend with the background (or become alpha where there is none).
    canvas.make_bitmap(width, height);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const gdi::ShapedLine line(canvas.dc, lines[i]);
        const int x = style.centred ? std::max(0, (width - static_cast<int>(line.size().cx)) / 2) : 0;
        line.draw(x, static_cast<int>(i) * line_height);
    }
    GdiFlush();

    // On a background the text is opaque and goes to Tk as RGB: Tk tracks partly transparent photos
    // as regions of runs, which is slow for antialiased text.
    const bool opaque = background.has_value();
    imaging::Image image(width, height, opaque ? imaging::Mode::RGB : imaging::Mode::RGBA);
    const int channels = image.channels();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = image.row(y);
        for (int x = 0; x < width; ++x, out += channels) {
            const unsigned cover = canvas.coverage(width, x, y);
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
