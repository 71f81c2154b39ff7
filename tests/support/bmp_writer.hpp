#pragma once
// A small BMP writer for the tests and benchmarks: it lays out every header kind, bit depth and
// compression the decoder reads, from known pixels, so a test compares what it wrote with what came
// back without depending on another program's encoder. It writes what it is told, also when that is
// wrong (a palette that does not hold a colour, masks that overlap): malformed files are made from
// well-formed ones by changing a field.
#include "imaging/image.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace testing_support::bmp {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;

enum Compression : std::uint32_t { RGB = 0, RLE8 = 1, RLE4 = 2, BITFIELDS = 3, JPEG = 4, PNG = 5, ALPHABITFIELDS = 6, CMYK = 11 };

// Where the file's fields sit, for tests that damage one.
inline constexpr std::size_t OFFSET_FIELD = 10, HEADER_SIZE_FIELD = 14, WIDTH_FIELD = 18, HEIGHT_FIELD = 22,
                             BITS_FIELD = 28, COMPRESSION_FIELD = 30;

struct Layout {
    std::uint32_t header_size = 40; // 12, 40, 52, 56, 108 or 124
    std::uint16_t bits = 24;
    std::uint32_t compression = RGB;
    bool top_down = false;
    std::vector<Rgb> palette; // for 1, 4 and 8 bits
    std::array<std::uint32_t, 4> masks {}; // red, green, blue, alpha: written for BITFIELDS / ALPHABITFIELDS and V2+ headers
    std::uint32_t colours_used = 0; // the header's count; 0 writes the palette's size
};

inline void put(Bytes& out, std::size_t at, std::uint64_t value, int size)
{
    if (out.size() < at + static_cast<std::size_t>(size))
        out.resize(at + static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::size_t row_bytes(int width, int bits) { return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4; }

// The masks as a 40-byte header carries them: after the header, three or four of them.
inline std::size_t masks_after_header(const Layout& layout)
{
    if (layout.header_size != 40)
        return 0;
    return layout.compression == BITFIELDS ? 12 : layout.compression == ALPHABITFIELDS ? 16 : 0;
}

// A whole file: headers, masks, palette, then `pixel_data` as given.
inline Bytes file(const Layout& layout, int width, int height, const Bytes& pixel_data)
{
    bool core = layout.header_size == 12;
    std::size_t entry = core ? 3 : 4;
    std::size_t offset = 14 + layout.header_size + masks_after_header(layout) + layout.palette.size() * entry;
    Bytes out(offset, 0);
    out[0] = 'B';
    out[1] = 'M';
    put(out, 2, offset + pixel_data.size(), 4);
    put(out, OFFSET_FIELD, offset, 4);
    put(out, HEADER_SIZE_FIELD, layout.header_size, 4);
    if (core) {
        put(out, 18, static_cast<std::uint64_t>(width), 2);
        put(out, 20, static_cast<std::uint64_t>(height), 2);
        put(out, 22, 1, 2);
        put(out, 24, layout.bits, 2);
    } else {
        put(out, WIDTH_FIELD, static_cast<std::uint32_t>(width), 4);
        put(out, HEIGHT_FIELD, static_cast<std::uint32_t>(layout.top_down ? -height : height), 4);
        put(out, 26, 1, 2);
        put(out, BITS_FIELD, layout.bits, 2);
        put(out, COMPRESSION_FIELD, layout.compression, 4);
        put(out, 34, pixel_data.size(), 4);
        put(out, 38, 3780, 4); // 96 dpi
        put(out, 42, 3780, 4);
        put(out, 46, layout.colours_used ? layout.colours_used : layout.palette.size(), 4);
        // The masks follow the 40 bytes of the header proper, inside a V2+ header or after a plain one.
        std::size_t mask_bytes = layout.header_size > 40 ? std::min<std::size_t>(layout.header_size - 40, 16) : masks_after_header(layout);
        for (std::size_t i = 0; i < mask_bytes / 4; ++i)
            put(out, 54 + 4 * i, layout.masks[i], 4);
        if (layout.header_size >= 108)
            put(out, 70, 0x73524742, 4); // 'sRGB'
    }
    std::size_t at = 14 + layout.header_size + masks_after_header(layout);
    for (const Rgb& colour : layout.palette) {
        out[at] = colour[2];
        out[at + 1] = colour[1];
        out[at + 2] = colour[0];
        at += entry;
    }
    out.insert(out.end(), pixel_data.begin(), pixel_data.end());
    return out;
}

// The palette index of each pixel (the pixel's colour must be in the palette).
inline int palette_index(const Layout& layout, const std::uint8_t* pixel)
{
    for (std::size_t i = 0; i < layout.palette.size(); ++i)
        if (std::equal(layout.palette[i].begin(), layout.palette[i].end(), pixel))
            return static_cast<int>(i);
    std::abort();
}

// `value` (0..255) in a channel of `mask`, rounded to the channel's width.
inline std::uint32_t to_mask(std::uint8_t value, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = std::countr_zero(mask);
    std::uint64_t max = static_cast<std::uint64_t>(mask) >> shift;
    return static_cast<std::uint32_t>(std::llround(value * static_cast<double>(max) / 255.0) << shift);
}

// The rows of an RGB or RGBA image as uncompressed pixel data in `layout`, padded to four bytes.
inline Bytes pixel_rows(const Layout& layout, const imaging::Image& image)
{
    std::size_t stride = row_bytes(image.width(), layout.bits);
    Bytes out(stride * static_cast<std::size_t>(image.height()), 0);
    for (int y = 0; y < image.height(); ++y) {
        int source_row = layout.top_down ? y : image.height() - 1 - y;
        std::uint8_t* row = out.data() + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < image.width(); ++x) {
            const std::uint8_t* p = image.pixel(x, source_row);
            std::uint8_t alpha = image.channels() == 4 ? p[3] : 255;
            if (layout.bits <= 8) {
                int bit = x * layout.bits;
                int shift = 8 - layout.bits - bit % 8;
                row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | palette_index(layout, p) << shift);
            } else if (layout.bits == 24) {
                row[3 * x] = p[2];
                row[3 * x + 1] = p[1];
                row[3 * x + 2] = p[0];
            } else {
                std::array<std::uint32_t, 4> masks = layout.masks;
                if (layout.compression == RGB && masks[0] == 0)
                    masks = layout.bits == 16 ? std::array<std::uint32_t, 4> { 0x7C00, 0x03E0, 0x001F, masks[3] }
                                              : std::array<std::uint32_t, 4> { 0xFF0000, 0xFF00, 0xFF, masks[3] };
                std::uint32_t value = to_mask(p[0], masks[0]) | to_mask(p[1], masks[1]) | to_mask(p[2], masks[2]) | to_mask(alpha, masks[3]);
                Bytes packed;
                put(packed, 0, value, layout.bits / 8);
                std::copy(packed.begin(), packed.end(), row + static_cast<std::size_t>(x) * (layout.bits / 8));
            }
        }
    }
    return out;
}

// The rows as RLE8 or RLE4: runs of equal indices (RLE4 runs alternate two indices, as the format
// does), each row ended by an end-of-line code and the whole by an end-of-bitmap code.
inline Bytes rle_rows(const Layout& layout, const imaging::Image& image)
{
    Bytes out;
    bool four = layout.compression == RLE4;
    for (int file_row = 0; file_row < image.height(); ++file_row) {
        int y = layout.top_down ? file_row : image.height() - 1 - file_row;
        for (int x = 0; x < image.width();) {
            int first = palette_index(layout, image.pixel(x, y));
            int second = four && x + 1 < image.width() ? palette_index(layout, image.pixel(x + 1, y)) : first;
            int run = 1;
            while (x + run < image.width() && run < 255 && palette_index(layout, image.pixel(x + run, y)) == (run % 2 ? second : first))
                ++run;
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(static_cast<std::uint8_t>(four ? first << 4 | second : first));
            x += run;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

// The image as a whole BMP file in `layout`.
inline Bytes encode(const Layout& layout, const imaging::Image& image)
{
    bool rle = layout.compression == RLE8 || layout.compression == RLE4;
    return file(layout, image.width(), image.height(), rle ? rle_rows(layout, image) : pixel_rows(layout, image));
}

} // namespace testing_support::bmp
