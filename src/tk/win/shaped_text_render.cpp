// On Windows Tk draws through GDI, which shapes Devanagari itself; shaped text is drawn by GDI too,
// into an image, so that the labels and canvases that show it are the same on both systems.
#include "tk/shaped_text.hpp"

#include "imaging/color.hpp"
#include "tk/pictographs.hpp"
#include "tk/win/gdi_text.hpp"
#include "tk/window_system.hpp"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>

namespace tk {
namespace {

// Pixels per point, matching `tk scaling` so that shaped and plain labels of one size look alike.
constexpr double PIXELS_PER_POINT = 96.0 / 72.0;

std::optional<imaging::Color> color_of(const std::string& text)
{
    util::Result<imaging::Color> color = imaging::parse_hex_color(text);
    return color.ok() ? std::optional(color.value()) : std::nullopt;
}

} // namespace

imaging::Image render_text(std::string_view text, const TextStyle& style)
{
    // A line with pictographs on a background (the notice that runs along the top) is drawn as the
    // labels draw theirs: GDI alone would draw boxes for them.
    const std::optional<imaging::Color> line_background = color_of(style.background);
    if (style.wrap_width == 0 && line_background && needs_text_image(text)) {
        window_system::LabelLook look;
        look.family = style.family;
        look.pixels = static_cast<int>(std::lround(style.size * PIXELS_PER_POINT));
        look.bold = style.bold;
        look.foreground = color_of(style.colour).value_or(imaging::kBlack);
        look.background = *line_background;
        if (std::optional<imaging::Image> image = window_system::label_image(text, look))
            return std::move(*image);
    }
    gdi::Canvas gdi;
    gdi.select_font(style.family, static_cast<int>(std::lround(style.size * PIXELS_PER_POINT)), style.bold);

    // Words wider than the wrap width are broken inside, as Pango's word-or-character wrap does.
    const std::wstring wide = gdi::wide_of(text);
    UINT flags = DT_NOPREFIX | DT_NOCLIP | (style.centred ? DT_CENTER : DT_LEFT)
        | (style.wrap_width > 0 ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE);
    RECT bounds { 0, 0, style.wrap_width, 0 };
    DrawTextW(gdi.dc, wide.c_str(), static_cast<int>(wide.size()), &bounds, flags | DT_CALCRECT);
    const int width = std::max(1, style.wrap_width > 0 ? style.wrap_width : static_cast<int>(bounds.right));
    const int height = std::max(1, static_cast<int>(bounds.bottom));

    // White on black gives the coverage of every pixel; the colours are laid on afterwards, so the
    // edges of the glyphs blend with the background (or become alpha where there is none).
    gdi.make_bitmap(width, height);
    RECT area { 0, 0, width, height };
    DrawTextW(gdi.dc, wide.c_str(), static_cast<int>(wide.size()), &area, flags);
    GdiFlush();

    // On a background the text is opaque and goes to Tk as RGB: Tk tracks partly transparent photos
    // as regions of runs, which is slow for antialiased text.
    const std::optional<imaging::Color> background = color_of(style.background);
    const imaging::Color ink = color_of(style.colour).value_or(imaging::kBlack);
    const bool opaque = background.has_value();
    imaging::Image image(width, height, opaque ? imaging::Mode::RGB : imaging::Mode::RGBA);
    const int channels = image.channels();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = image.row(y);
        for (int x = 0; x < width; ++x, out += channels) {
            const unsigned cover = gdi.coverage(width, x, y);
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
