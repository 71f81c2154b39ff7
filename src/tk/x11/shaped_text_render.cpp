// On X11, Tk 8.6 does not shape Devanagari (conjuncts fall apart): Pango lays such lines out.
#include "tk/shaped_text.hpp"

#include "imaging/color.hpp"
#include "tk/interpreter.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace tk {
namespace {

// The colour texts of the windows, read as the imaging layer reads them; nothing when it is no colour.
std::optional<imaging::Color> color_of(const std::string& text)
{
    util::Result<imaging::Color> color = imaging::parse_hex_color(text);
    return color.ok() ? std::optional(color.value()) : std::nullopt;
}

void set_source(cairo_t* cr, const imaging::Color& color)
{
    cairo_set_source_rgb(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0);
}

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using Cairo = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;
using FontDescription = std::unique_ptr<PangoFontDescription, Deleter<PangoFontDescription, pango_font_description_free>>;

void unref_layout(PangoLayout* layout) { g_object_unref(layout); }
using Layout = std::unique_ptr<PangoLayout, Deleter<PangoLayout, unref_layout>>;

// Pixels per point, matching `tk scaling` so that shaped and plain labels of one size look alike.
constexpr double PIXELS_PER_POINT = 96.0 / 72.0;

Layout make_layout(cairo_t* cr, std::string_view text, const TextStyle& style)
{
    Layout layout(pango_cairo_create_layout(cr));
    FontDescription font(pango_font_description_new());
    pango_font_description_set_family(font.get(), resolve_family(style.family).c_str());
    pango_font_description_set_absolute_size(font.get(), style.size * PIXELS_PER_POINT * PANGO_SCALE);
    pango_font_description_set_weight(font.get(), style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font.get());
    if (style.wrap_width > 0) {
        pango_layout_set_width(layout.get(), style.wrap_width * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    if (style.centred)
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

} // namespace

imaging::Image render_text(std::string_view text, const TextStyle& style)
{
    // Measure on a scratch surface, then draw on one of the right size.
    Surface scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    Cairo measure(cairo_create(scratch.get()));
    Layout probe = make_layout(measure.get(), text, style);
    PangoRectangle ink {}, logical {};
    pango_layout_get_pixel_extents(probe.get(), &ink, &logical);
    int width = std::max(1, style.wrap_width > 0 ? style.wrap_width : logical.width);
    int height = std::max(1, logical.height);

    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    Cairo cr(cairo_create(surface.get()));
    const std::optional<imaging::Color> background = color_of(style.background);
    if (background) {
        set_source(cr.get(), *background);
        cairo_paint(cr.get());
    }
    set_source(cr.get(), color_of(style.colour).value_or(imaging::kBlack));
    Layout layout = make_layout(cr.get(), text, style);
    cairo_move_to(cr.get(), -logical.x, 0);
    pango_cairo_show_layout(cr.get(), layout.get());
    cairo_surface_flush(surface.get());

    // Cairo keeps premultiplied native-endian ARGB. On a background the text is opaque and goes to Tk
    // as RGB: Tk tracks partly transparent photos as regions of runs, which is slow for antialiased text.
    const bool opaque = background.has_value();
    imaging::Image image(width, height, opaque ? imaging::Mode::RGB : imaging::Mode::RGBA);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    int channels = image.channels();
    for (int y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint8_t* target = image.row(y);
        for (int x = 0; x < width; ++x, target += channels) {
            std::uint32_t argb = source[x];
            unsigned a = argb >> 24;
            auto straight = [a](unsigned c) { return static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a)); };
            target[0] = straight((argb >> 16) & 0xFF);
            target[1] = straight((argb >> 8) & 0xFF);
            target[2] = straight(argb & 0xFF);
            if (!opaque)
                target[3] = static_cast<std::uint8_t>(a);
        }
    }
    return image;
}

} // namespace tk
