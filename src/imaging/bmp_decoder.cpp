#include "imaging/bmp_decoder.hpp"

#include "imaging/parallel.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace imaging::detail {

namespace {

using Bytes = std::span<const std::uint8_t>;

// The reasons a file is refused, as the operator reads them.
constexpr const char* HEADER_CUT_SHORT = "The BMP file is cut short: its header is incomplete.";
constexpr const char* PIXELS_CUT_SHORT = "The BMP file is cut short: its pixel data ends before the last row.";
constexpr const char* HEADER_UNKNOWN = "The BMP file has a header of a kind that cannot be read (";
constexpr const char* EMBEDDED_JPEG = "BMP files holding a JPEG image cannot be opened; open the JPEG itself.";
constexpr const char* EMBEDDED_PNG = "BMP files holding a PNG image cannot be opened; open the PNG itself.";
constexpr const char* CMYK_REFUSED = "CMYK BMP files cannot be opened; save the image as RGB and open that.";
constexpr const char* COMPRESSION_UNKNOWN = "The BMP file uses a compression that cannot be read (";
constexpr const char* BITS_UNKNOWN = "The BMP file has a bit depth that cannot be read (";
constexpr const char* COMPRESSION_MISMATCH = "The BMP file is damaged: its compression does not fit its bit depth.";
constexpr const char* NEGATIVE_WIDTH = "The BMP file is damaged: its width is negative.";
constexpr const char* HEIGHT_OUT_OF_RANGE = "The BMP file is damaged: its height is out of range.";
constexpr const char* NO_PIXELS = "The image has no pixels.";
constexpr const char* TOO_LARGE = "The image is too large to open (";
constexpr const char* OFFSET_INSIDE_HEADER = "The BMP file is damaged: its pixel data would start inside its header.";
constexpr const char* OFFSET_PAST_END = "The BMP file is damaged: its pixel data would start past the end of the file.";
constexpr const char* MASKS_INVALID = "The BMP file is damaged: its colour masks are empty, overlap or have gaps.";
constexpr const char* COLOUR_NOT_IN_PALETTE = "The BMP file is damaged: a pixel uses a colour its palette does not hold.";
constexpr const char* OUT_OF_MEMORY = "Not enough memory for the image.";

constexpr std::size_t FILE_HEADER_BYTES = 14;
constexpr std::uint32_t CORE_HEADER_BYTES = 12, INFO_HEADER_BYTES = 40;
constexpr std::array<std::uint32_t, 6> HEADER_SIZES = { 12, 40, 52, 56, 108, 124 };

enum Compression : std::uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_JPEG = 4,
    BI_PNG = 5,
    BI_ALPHABITFIELDS = 6,
    BI_CMYK = 11,
    BI_CMYKRLE8 = 12,
    BI_CMYKRLE4 = 13,
};

// Transparent white: what RLE leaves where it writes nothing, so that dropping the alpha (what most
// tools do) and compositing on white give the same paper-white page.
constexpr std::array<std::uint8_t, 4> UNWRITTEN = { 255, 255, 255, 0 };

using Rgb = std::array<std::uint8_t, 3>;

// One channel of a masked pixel: its bits, where they start, and their largest value.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;
};

struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0; // always positive; the direction is in top_down
    bool top_down = false;
    int bits = 0;
    std::uint32_t compression = BI_RGB;
    std::uint64_t pixel_offset = 0;
    std::array<Channel, 4> channels {}; // red, green, blue, alpha (alpha mask 0: none)
    std::array<Rgb, 256> palette {};
    int palette_size = 0;
};

std::uint32_t little_endian(Bytes bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

util::Status refuse(std::string text) { return util::Status::failure(std::move(text)); }

Channel channel_of(std::uint32_t mask)
{
    if (mask == 0)
        return {};
    int shift = std::countr_zero(mask);
    return { mask, shift, mask >> shift };
}

// Masks must each be one run of bits inside the pixel, red, green and blue present, none sharing a bit.
bool masks_valid(const std::array<std::uint32_t, 4>& masks, int bits)
{
    std::uint32_t pixel_bits = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < masks.size(); ++i) {
        std::uint32_t mask = masks[i];
        if (mask == 0) {
            if (i < 3)
                return false;
            continue;
        }
        std::uint32_t run = mask >> std::countr_zero(mask);
        if ((run & (run + 1)) != 0 || (mask & ~pixel_bits) != 0 || (mask & seen) != 0)
            return false;
        seen |= mask;
    }
    return true;
}

// Reads the masks of a 16- or 32-bit file: the fixed layout of BI_RGB (with an alpha mask only
// from a V3+ header, and only when it fits), or the file's own masks, after a 40-byte header or
// inside a longer one.
util::Status read_masks(Bytes bytes, std::uint32_t header_size, Header& header)
{
    std::array<std::uint32_t, 4> masks {};
    std::size_t at = FILE_HEADER_BYTES + INFO_HEADER_BYTES;
    int in_file = header_size >= 56 ? 4 : header_size >= 52 ? 3 : 0;
    if (header.compression == BI_RGB) {
        masks = header.bits == 16 ? std::array<std::uint32_t, 4> { 0x7C00, 0x03E0, 0x001F, 0 }
                                  : std::array<std::uint32_t, 4> { 0xFF0000, 0xFF00, 0xFF, 0 };
        if (in_file == 4) {
            // A BI_RGB file's masks are not its layout; an alpha mask that does not fit is ignored.
            masks[3] = little_endian(bytes, at + 12, 4);
            if (!masks_valid(masks, header.bits))
                masks[3] = 0;
        }
    } else {
        if (header_size == INFO_HEADER_BYTES)
            in_file = header.compression == BI_ALPHABITFIELDS ? 4 : 3;
        if (bytes.size() < at + 4 * static_cast<std::size_t>(in_file))
            return refuse(HEADER_CUT_SHORT);
        for (int i = 0; i < in_file; ++i)
            masks[static_cast<std::size_t>(i)] = little_endian(bytes, at + 4 * static_cast<std::size_t>(i), 4);
        if (!masks_valid(masks, header.bits))
            return refuse(MASKS_INVALID);
    }
    for (std::size_t i = 0; i < masks.size(); ++i)
        header.channels[i] = channel_of(masks[i]);
    return {};
}

// The palette between the headers and the pixel data: as many entries as the header counts (all
// 2^bits when it says 0), never more than 2^bits, and only those that lie before the pixel data.
void read_palette(Bytes bytes, std::size_t start, std::size_t entry_bytes, std::uint64_t counted, Header& header)
{
    std::uint64_t most = 1u << header.bits;
    std::uint64_t count = counted == 0 ? most : std::min(counted, most);
    std::uint64_t room = header.pixel_offset > start ? (header.pixel_offset - start) / entry_bytes : 0;
    count = std::min(count, room);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::size_t at = start + static_cast<std::size_t>(i) * entry_bytes;
        header.palette[static_cast<std::size_t>(i)] = { bytes[at + 2], bytes[at + 1], bytes[at] };
    }
    header.palette_size = static_cast<int>(count);
}

util::Status read_header(Bytes bytes, std::uint64_t max_pixels, Header& header)
{
    if (bytes.size() < FILE_HEADER_BYTES + 4)
        return refuse(HEADER_CUT_SHORT);
    std::uint32_t header_size = little_endian(bytes, FILE_HEADER_BYTES, 4);
    if (std::find(HEADER_SIZES.begin(), HEADER_SIZES.end(), header_size) == HEADER_SIZES.end())
        return refuse(HEADER_UNKNOWN + std::to_string(header_size) + " bytes).");
    if (bytes.size() < FILE_HEADER_BYTES + header_size)
        return refuse(HEADER_CUT_SHORT);

    bool core = header_size == CORE_HEADER_BYTES;
    std::uint32_t colours_used = 0;
    if (core) {
        header.width = little_endian(bytes, 18, 2);
        header.height = little_endian(bytes, 20, 2);
        header.bits = static_cast<int>(little_endian(bytes, 24, 2));
    } else {
        header.width = static_cast<std::int32_t>(little_endian(bytes, 18, 4));
        header.height = static_cast<std::int32_t>(little_endian(bytes, 22, 4));
        header.bits = static_cast<int>(little_endian(bytes, 28, 2));
        header.compression = little_endian(bytes, 30, 4);
        colours_used = little_endian(bytes, 46, 4);
    }

    switch (header.compression) {
    case BI_JPEG: return refuse(EMBEDDED_JPEG);
    case BI_PNG: return refuse(EMBEDDED_PNG);
    case BI_CMYK:
    case BI_CMYKRLE8:
    case BI_CMYKRLE4: return refuse(CMYK_REFUSED);
    case BI_RGB:
    case BI_RLE8:
    case BI_RLE4:
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS: break;
    default: return refuse(COMPRESSION_UNKNOWN + std::to_string(header.compression) + ").");
    }
    bool listed = header.bits == 1 || header.bits == 4 || header.bits == 8 || header.bits == 24
        || (!core && (header.bits == 16 || header.bits == 32));
    if (!listed)
        return refuse(BITS_UNKNOWN + std::to_string(header.bits) + " bits per pixel).");
    bool masked = header.compression == BI_BITFIELDS || header.compression == BI_ALPHABITFIELDS;
    bool fits = header.compression == BI_RGB || (header.compression == BI_RLE8 && header.bits == 8)
        || (header.compression == BI_RLE4 && header.bits == 4) || (masked && (header.bits == 16 || header.bits == 32));
    if (!fits)
        return refuse(COMPRESSION_MISMATCH);

    if (header.width < 0)
        return refuse(NEGATIVE_WIDTH);
    if (header.height == std::numeric_limits<std::int32_t>::min())
        return refuse(HEIGHT_OUT_OF_RANGE);
    header.top_down = header.height < 0;
    header.height = std::abs(header.height);
    if (header.width == 0 || header.height == 0)
        return refuse(NO_PIXELS);
    // Both are below 2^31, so the product holds in 64 bits.
    if (static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height) > max_pixels)
        return refuse(TOO_LARGE + std::to_string(header.width) + " × " + std::to_string(header.height) + " pixels).");

    std::size_t headers_end = FILE_HEADER_BYTES + header_size;
    if (header.bits == 16 || header.bits == 32) {
        if (util::Status masks = read_masks(bytes, header_size, header); !masks)
            return masks;
        if (header_size == INFO_HEADER_BYTES && header.compression != BI_RGB)
            headers_end += header.compression == BI_ALPHABITFIELDS ? 16 : 12;
    }
    header.pixel_offset = little_endian(bytes, 10, 4);
    if (header.pixel_offset < headers_end)
        return refuse(OFFSET_INSIDE_HEADER);
    if (header.pixel_offset > bytes.size())
        return refuse(OFFSET_PAST_END);
    if (header.bits <= 8)
        read_palette(bytes, headers_end, core ? 3 : 4, colours_used, header);
    return {};
}

// Row `file_row` of the data as it lies in the file lands on this row of the image.
int image_row(const Header& header, std::int64_t file_row)
{
    return static_cast<int>(header.top_down ? file_row : header.height - 1 - file_row);
}

// An 8-bit value from `value`'s bits in `channel`, rounded: any width of mask is scaled to 0..255.
std::uint8_t scaled(std::uint32_t value, const Channel& channel)
{
    std::uint64_t v = (value & channel.mask) >> channel.shift;
    return static_cast<std::uint8_t>((v * 255 + channel.max / 2) / channel.max);
}

// Each channel's 8-bit value for every raw value it can hold, when it holds few enough to list.
struct ChannelTable {
    Channel channel;
    std::vector<std::uint8_t> table;

    explicit ChannelTable(const Channel& c) : channel(c)
    {
        if (c.max <= 0xFFFF) {
            table.resize(static_cast<std::size_t>(c.max) + 1);
            for (std::uint32_t v = 0; v <= c.max; ++v)
                table[v] = scaled(v << c.shift, c);
        }
    }
    std::uint8_t operator()(std::uint32_t value) const
    {
        return table.empty() ? scaled(value, channel) : table[(value & channel.mask) >> channel.shift];
    }
};

// Whether any pixel's alpha is above zero: a file whose alpha mask reads zero everywhere shows
// an opaque picture in every viewer, and would otherwise open wholly transparent.
bool any_alpha(Bytes pixels, const Header& header, std::size_t stride)
{
    std::size_t pixel_bytes = static_cast<std::size_t>(header.bits / 8);
    for (std::int64_t y = 0; y < header.height; ++y) {
        const std::uint8_t* row = pixels.data() + stride * static_cast<std::size_t>(y);
        for (std::int64_t x = 0; x < header.width; ++x) {
            std::uint32_t value = 0;
            for (std::size_t i = pixel_bytes; i-- > 0;)
                value = value << 8 | row[static_cast<std::size_t>(x) * pixel_bytes + i];
            if (value & header.channels[3].mask)
                return true;
        }
    }
    return false;
}

Image allocate(const Header& header, Mode mode)
{
    return Image::for_overwrite(static_cast<int>(header.width), static_cast<int>(header.height), mode);
}

// Uncompressed rows: every row is there (checked by the caller); a palette index past the palette
// stops the decoding with an error.
util::Result<Image> decode_rows(Bytes bytes, const Header& header, std::size_t stride)
{
    Bytes pixels = bytes.subspan(static_cast<std::size_t>(header.pixel_offset));
    bool masked = header.bits == 16 || header.bits == 32;
    bool alpha = masked && header.channels[3].mask != 0 && any_alpha(pixels, header, stride);
    Image image = allocate(header, alpha ? Mode::RGBA : Mode::RGB);
    int width = image.width();
    std::atomic<bool> bad_index { false };

    auto palette_rows = [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const std::uint8_t* in = pixels.data() + stride * static_cast<std::size_t>(y);
            std::uint8_t* out = image.row(image_row(header, y));
            int per_byte = 8 / header.bits;
            std::uint8_t low = static_cast<std::uint8_t>((1u << header.bits) - 1);
            for (int x = 0; x < width; ++x) {
                int shift = 8 - header.bits * (x % per_byte + 1);
                int index = in[x / per_byte] >> shift & low;
                if (index >= header.palette_size) {
                    bad_index = true;
                    return;
                }
                const Rgb& colour = header.palette[static_cast<std::size_t>(index)];
                out[3 * x] = colour[0];
                out[3 * x + 1] = colour[1];
                out[3 * x + 2] = colour[2];
            }
        }
    };
    auto bgr_rows = [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const std::uint8_t* in = pixels.data() + stride * static_cast<std::size_t>(y);
            std::uint8_t* out = image.row(image_row(header, y));
            for (int x = 0; x < width; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
    };
    auto masked_rows = [&](const std::array<ChannelTable, 4>& tables, int first, int last) {
        std::size_t pixel_bytes = static_cast<std::size_t>(header.bits / 8);
        int channels = image.channels();
        for (int y = first; y < last; ++y) {
            const std::uint8_t* in = pixels.data() + stride * static_cast<std::size_t>(y);
            std::uint8_t* out = image.row(image_row(header, y));
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = in + static_cast<std::size_t>(x) * pixel_bytes;
                std::uint32_t value = pixel_bytes == 2 ? static_cast<std::uint32_t>(p[0] | p[1] << 8)
                                                       : static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
                std::uint8_t* o = out + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
                o[0] = tables[0](value);
                o[1] = tables[1](value);
                o[2] = tables[2](value);
                if (alpha)
                    o[3] = tables[3](value);
            }
        }
    };
    int rows = static_cast<int>(header.height);
    if (header.bits <= 8)
        parallel_rows(rows, image.byte_size(), palette_rows);
    else if (header.bits == 24)
        parallel_rows(rows, image.byte_size(), bgr_rows);
    else {
        const std::array<ChannelTable, 4> tables = { ChannelTable(header.channels[0]), ChannelTable(header.channels[1]),
            ChannelTable(header.channels[2]), ChannelTable(alpha ? header.channels[3] : header.channels[0]) };
        parallel_rows(rows, image.byte_size(), [&](int first, int last) { masked_rows(tables, first, last); });
    }
    if (bad_index)
        return util::Result<Image>::failure(COLOUR_NOT_IN_PALETTE);
    return image;
}

enum class RleEnd { Complete, CutShort, ColourNotInPalette };

struct RleWalk {
    RleEnd end = RleEnd::Complete;
    std::uint64_t written = 0;
};

// Walks RLE8 / RLE4 data, calling put(x, file_row, index) once for every pixel it writes inside the
// image; runs that pass the right edge are cut there. The walk ends at the end-of-bitmap code or
// once past the last row; data that ends before either is cut short, unless every pixel was written.
// Work is bounded by the data's length plus the pixels written, whatever the runs claim.
template <class Put>
RleWalk walk_rle(Bytes data, const Header& header, const Put& put)
{
    bool four = header.compression == BI_RLE4;
    std::int64_t width = header.width, height = header.height;
    std::int64_t x = 0, y = 0;
    std::size_t at = 0;
    RleWalk walk;
    auto cut_short = [&] {
        walk.end = walk.written == static_cast<std::uint64_t>(width * height) ? RleEnd::Complete : RleEnd::CutShort;
        return walk;
    };
    // Writes `count` pixels from x on, the i-th with index(i); false when one is not in the palette.
    auto emit = [&](std::int64_t count, const auto& index) {
        std::int64_t inside = std::clamp<std::int64_t>(width - x, 0, count);
        for (std::int64_t i = 0; i < inside; ++i) {
            int value = index(i);
            if (value >= header.palette_size)
                return false;
            put(x + i, y, value);
        }
        walk.written += static_cast<std::uint64_t>(inside);
        x += count;
        return true;
    };
    while (y < height) {
        if (data.size() - at < 2)
            return cut_short();
        int count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            bool ok = emit(count, [&](std::int64_t i) { return four ? (i % 2 ? value & 0x0F : value >> 4) : value; });
            if (!ok)
                return { RleEnd::ColourNotInPalette, walk.written };
        } else if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return walk;
        } else if (value == 2) { // delta: right and up (on in the file's row order)
            if (data.size() - at < 2)
                return cut_short();
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else { // absolute: `value` pixels as they are, padded to an even number of bytes
            std::size_t length = four ? static_cast<std::size_t>(value + 1) / 2 : static_cast<std::size_t>(value);
            if (data.size() - at < length)
                return cut_short();
            const std::uint8_t* run = data.data() + at;
            bool ok = emit(value, [&](std::int64_t i) {
                return four ? (i % 2 ? run[i / 2] & 0x0F : run[i / 2] >> 4) : run[i];
            });
            if (!ok)
                return { RleEnd::ColourNotInPalette, walk.written };
            at += std::min(length + length % 2, data.size() - at);
        }
    }
    return walk;
}

// RLE data is walked twice: once to check it is whole and to learn whether it leaves pixels
// unwritten (so the image is RGB or RGBA), before anything is allocated; then to write it.
util::Result<Image> decode_rle(Bytes bytes, const Header& header)
{
    Bytes data = bytes.subspan(static_cast<std::size_t>(header.pixel_offset));
    RleWalk check = walk_rle(data, header, [](std::int64_t, std::int64_t, int) {});
    if (check.end == RleEnd::CutShort)
        return util::Result<Image>::failure(PIXELS_CUT_SHORT);
    if (check.end == RleEnd::ColourNotInPalette)
        return util::Result<Image>::failure(COLOUR_NOT_IN_PALETTE);
    bool whole = check.written == static_cast<std::uint64_t>(header.width * header.height);
    Image image = allocate(header, whole ? Mode::RGB : Mode::RGBA);
    if (!whole)
        for (std::size_t i = 0; i < image.byte_size(); i += 4)
            std::copy(UNWRITTEN.begin(), UNWRITTEN.end(), image.data() + i);
    int channels = image.channels();
    walk_rle(data, header, [&](std::int64_t x, std::int64_t file_row, int index) {
        std::uint8_t* out = image.pixel(static_cast<int>(x), image_row(header, file_row));
        const Rgb& colour = header.palette[static_cast<std::size_t>(index)];
        std::copy(colour.begin(), colour.end(), out);
        if (channels == 4)
            out[3] = 255;
    });
    return image;
}

} // namespace

util::Result<Image> decode_bmp(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels)
{
    Header header;
    if (util::Status read = read_header(bytes, max_pixels, header); !read)
        return read.error();
    try {
        if (header.compression == BI_RLE8 || header.compression == BI_RLE4)
            return decode_rle(bytes, header);
        // Every row's bytes must be in the file; the last row's padding may be missing, as some
        // writers leave it off. Divided rather than multiplied, so no size can overflow.
        std::uint64_t row_bits = static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.bits);
        std::uint64_t stride = (row_bits + 31) / 32 * 4;
        std::uint64_t last_row = (row_bits + 7) / 8;
        std::uint64_t available = bytes.size() - header.pixel_offset;
        std::uint64_t rows_before_last = static_cast<std::uint64_t>(header.height) - 1;
        if (available < last_row || (rows_before_last > 0 && stride > (available - last_row) / rows_before_last))
            return util::Result<Image>::failure(PIXELS_CUT_SHORT);
        return decode_rows(bytes, header, static_cast<std::size_t>(stride));
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure(OUT_OF_MEMORY);
    }
}

} // namespace imaging::detail
