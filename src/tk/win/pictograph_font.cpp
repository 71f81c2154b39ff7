/*
 * Turns a run of UTF-8 pictographs into one RGBA image at a wanted em size. The constructor reads
 * the font into memory and opens those bytes for both FreeType and HarfBuzz; when FreeType cannot
 * use them it drops the face, and a null face is the one sign of failure that later calls test.
 * Drawing shapes the run to glyph numbers, collects their bitmaps at the strike's own size, lays
 * them on one canvas and scales that down. Loading a glyph overwrites a slot in the shared face,
 * so two draws on one font must not overlap, although draw is const.
 */
#include "tk/win/pictograph_font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace tk {

// HarfBuzz picks the glyphs (a pictograph joined to others by U+200D, or with its selector, is one
// glyph of the font's ligatures); FreeType reads the glyph's colour bitmap.
struct PictographFont::Face {
    // Both libraries read from this buffer without copying it, so it must not be resized or freed
    // while any handle below is open.
    std::vector<FT_Byte> bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_blob_t* blob = nullptr;
    hb_face_t* hb_face = nullptr;
    hb_font_t* hb_font = nullptr;
    // Handles go in the reverse order of their making: FT_Done_FreeType also frees the library's
    // faces, so the face has to be closed before it. The null tests let a half-opened Face be
    // destroyed.
    ~Face()
    {
        if (hb_font)
            hb_font_destroy(hb_font);
        if (hb_face)
            hb_face_destroy(hb_face);
        if (blob)
            hb_blob_destroy(blob);
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

PictographFont::PictographFont(const std::filesystem::path& file) : m_face(std::make_unique<Face>())
{
    std::ifstream in(file, std::ios::binary);
    m_face->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    Face& f = *m_face;
    if (f.bytes.empty() || FT_Init_FreeType(&f.library) != 0
        || FT_New_Memory_Face(f.library, f.bytes.data(), static_cast<FT_Long>(f.bytes.size()), 0, &f.face) != 0) {
        // Destroying the Face here closes whatever was opened before the step that failed.
        m_face.reset();
        return;
    }
    // A bitmap font has fixed sizes only: the one strike (or the largest) is drawn and scaled down.
    if (!FT_HAS_COLOR(f.face) || f.face->num_fixed_sizes < 1 || FT_Select_Size(f.face, f.face->num_fixed_sizes - 1) != 0) {
        m_face.reset();
        return;
    }
    // No destroy callback is given because the vector owns the bytes, not the blob.
    f.blob = hb_blob_create(reinterpret_cast<const char*>(f.bytes.data()), static_cast<unsigned>(f.bytes.size()),
        HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    f.hb_face = hb_face_create(f.blob, 0);
    // Left at its default scale: only glyph numbers are taken from the shaping, while advances
    // come from FreeType.
    f.hb_font = hb_font_create(f.hb_face);
}

// Defined here because unique_ptr needs the complete Face to delete it, and the header only
// declares that type.
PictographFont::~PictographFont() = default;

bool PictographFont::usable() const { return m_face != nullptr; }

namespace {

// The strike's premultiplied BGRA reduced by area averaging to `width` × `height`, turned into straight
// RGBA: a pictograph 109 pixels high becomes 16 without losing its thin lines.
imaging::Image reduce(const std::vector<std::uint32_t>& strike, int source_width, int source_height, int width, int height)
{
    imaging::Image image(width, height, imaging::Mode::RGBA);
    // Source pixels per output pixel, seldom whole: 109 rows to 16 gives 6.8125. Output row 0 then
    // takes rows 0 to 5 in full and row 6 with weight 0.8125; output row 1 takes the remaining
    // 0.1875 of row 6.
    const double sx = static_cast<double>(source_width) / width;
    const double sy = static_cast<double>(source_height) / height;
    for (int y = 0; y < height; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < width; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double acc[4] = { 0, 0, 0, 0 };
            double area = 0;
            // The min keeps a rounding error in y1 from reaching a row past the end of the strike.
            for (int j = static_cast<int>(y0); j < std::min(source_height, static_cast<int>(std::ceil(y1))); ++j) {
                const double wy = std::min(y1, j + 1.0) - std::max(y0, static_cast<double>(j));
                for (int i = static_cast<int>(x0); i < std::min(source_width, static_cast<int>(std::ceil(x1))); ++i) {
                    const double w = wy * (std::min(x1, i + 1.0) - std::max(x0, static_cast<double>(i)));
                    // FreeType stores the bytes as B, G, R, A; read as a little-endian word, alpha
                    // is the top byte and blue the lowest.
                    const std::uint32_t p = strike[static_cast<std::size_t>(j) * source_width + i];
                    acc[0] += w * ((p >> 16) & 0xFF); // red
                    acc[1] += w * ((p >> 8) & 0xFF);
                    acc[2] += w * (p & 0xFF);
                    acc[3] += w * (p >> 24);
                    area += w;
                }
            }
            std::uint8_t* out = image.pixel(x, y);
            // Averaging is done on premultiplied values so that transparent pixels add no colour;
            // the division by alpha comes last. A pixel half covered by opaque red averages red
            // 127.5 and alpha 127.5, which gives red 255 and alpha 128.
            const double alpha = area > 0 ? acc[3] / area : 0;
            for (int c = 0; c < 3; ++c)
                out[c] = alpha > 0 ? static_cast<std::uint8_t>(std::clamp(acc[c] / area * 255.0 / alpha + 0.5, 0.0, 255.0)) : 0;
            out[3] = static_cast<std::uint8_t>(std::clamp(alpha + 0.5, 0.0, 255.0));
        }
    }
    return image;
}

} // namespace

PictographFont::Drawn PictographFont::draw(std::string_view run, int pixels) const
{
    if (!m_face || run.empty() || pixels <= 0)
        return {};
    const Face& f = *m_face;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, run.data(), static_cast<int>(run.size()), 0, static_cast<int>(run.size()));
    // Sets script, direction and language from the text itself; hb_shape needs a direction to be
    // set.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(f.hb_font, buffer, nullptr, 0);
    unsigned count = 0;
    // After shaping, the codepoint field holds a glyph number, no longer a character. The array
    // belongs to the buffer, so the numbers are copied out before the buffer is destroyed.
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    std::vector<unsigned> glyphs;
    for (unsigned i = 0; i < count; ++i)
        if (infos[i].codepoint != 0) // glyph 0: the font lacks it
            glyphs.push_back(infos[i].codepoint);
    hb_buffer_destroy(buffer);

    // The run laid out at the strike's size on one baseline: first the extent, then the pixels.
    struct Placed {
        std::vector<std::uint32_t> pixels;
        int left, top, width, height, pen;
    };
    std::vector<Placed> placed;
    int pen = 0, top = 0, bottom = 0;
    for (unsigned glyph : glyphs) {
        if (FT_Load_Glyph(f.face, glyph, FT_LOAD_COLOR) != 0)
            continue;
        // The next load reuses this slot, hence the copy of the pixels into Placed.
        const FT_GlyphSlot slot = f.face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // A glyph skipped here or above does not move the pen, so it leaves no gap.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA)
            continue;
        Placed p { {}, slot->bitmap_left, slot->bitmap_top, static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows), pen };
        p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
        // Copied row by row because the pitch is in bytes and may differ from the width of the
        // pixels.
        for (int y = 0; y < p.height; ++y)
            std::copy_n(reinterpret_cast<const std::uint32_t*>(bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch), p.width,
                p.pixels.begin() + static_cast<std::ptrdiff_t>(y) * p.width);
        // Both extents are measured from the baseline: a bitmap of 128 rows with its top at 101
        // reaches 27 rows below it.
        top = std::max(top, p.top);
        bottom = std::max(bottom, p.height - p.top);
        // Advances are in 1/64 pixel, so 8704 is 136 pixels.
        pen += static_cast<int>(slot->advance.x >> 6);
        placed.push_back(std::move(p));
    }
    if (placed.empty() || pen <= 0 || top + bottom <= 0)
        return {};
    const int strike_width = pen, strike_height = top + bottom;
    std::vector<std::uint32_t> strike(static_cast<std::size_t>(strike_width) * strike_height, 0);
    for (const Placed& p : placed) {
        for (int y = 0; y < p.height; ++y) {
            const int ty = top - p.top + y;
            for (int x = 0; x < p.width; ++x) {
                const int tx = p.pen + p.left + x;
                // The canvas is as wide as the sum of the advances; pixels that a bearing puts
                // outside it are cut off.
                if (tx >= 0 && tx < strike_width && ty >= 0 && ty < strike_height)
                    strike[static_cast<std::size_t>(ty) * strike_width + tx] = p.pixels[static_cast<std::size_t>(y) * p.width + x];
            }
        }
    }
    // The em size is scaled, not the bitmap height, so the image can be taller than `pixels`. With
    // 109 pixels per em and 16 wanted, a 136 × 128 strike becomes 20 × 19, and a top of 101 an
    // ascent of 15.
    const double scale = static_cast<double>(pixels) / f.face->size->metrics.y_ppem;
    const int width = std::max(1, static_cast<int>(std::lround(strike_width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(strike_height * scale)));
    return { reduce(strike, strike_width, strike_height, width, height), static_cast<int>(std::lround(top * scale)) };
}

std::filesystem::path shipped_pictograph_font_file()
{
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        // When the path does not fit, the returned length equals the buffer size, so only a
        // smaller length means a complete path.
        const DWORD length = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
        if (length == 0)
            return {};
        if (length < module.size()) {
            module.resize(length);
            break;
        }
        module.resize(module.size() * 2); // a long path: ask again with room for it
    }
    return std::filesystem::path(module).parent_path() / L"fonts" / L"NotoColorEmoji.ttf";
}

const PictographFont& shipped_pictograph_font()
{
    // Built once, on the first call; a font that failed to load stays unusable until the program
    // ends.
    static const PictographFont font(shipped_pictograph_font_file());
    return font;
}

} // namespace tk
