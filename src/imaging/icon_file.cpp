#include "imaging/icon_file.hpp"

#include "imaging/bmp_decoder.hpp"
#include "imaging/codec.hpp"
#include "imaging/file_output.hpp"
#include "imaging/pixel_maps.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace imaging {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr const char* NOT_AN_ICON = "The file is not an icon file.";
constexpr const char* NO_PICTURES = "The icon file holds no pictures.";
constexpr const char* CUT_SHORT = "The icon file is cut short: a picture lies past its end.";
constexpr const char* PICTURE_UNKNOWN = "The icon file holds a picture of a kind that cannot be read.";
constexpr const char* PICTURE_TOO_LARGE = "The icon's picture is too large.";
constexpr const char* MASK_CUT_SHORT = "The icon file is cut short: a picture's mask is incomplete.";

constexpr std::size_t DIRECTORY_HEADER_BYTES = 6, DIRECTORY_ENTRY_BYTES = 16;
constexpr std::size_t BMP_FILE_HEADER_BYTES = 14;
constexpr std::uint32_t INFO_HEADER_BYTES = 40, V3_HEADER_BYTES = 56;
constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

std::uint32_t little_endian(Bytes bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

std::uint32_t big_endian32(Bytes bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16
        | static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

void put_little_endian(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool is_png(Bytes data) { return data.size() >= PNG_SIGNATURE.size() && std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), data.begin()); }

// One picture of the directory, sized by its own header.
struct Picture {
    Bytes data;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bits = 0;
};

// The size a picture's own header states: the PNG's IHDR, or the BMP header's width and half its
// height (the other half is the mask). nullopt when the header is too short to say.
std::optional<Picture> measure(Bytes data, int directory_bits)
{
    Picture picture { data, 0, 0, directory_bits };
    if (is_png(data)) {
        if (data.size() < 24)
            return std::nullopt;
        picture.width = big_endian32(data, 16);
        picture.height = big_endian32(data, 20);
        return picture;
    }
    if (data.size() < INFO_HEADER_BYTES)
        return std::nullopt;
    picture.width = static_cast<std::int32_t>(little_endian(data, 4, 4));
    picture.height = static_cast<std::int32_t>(little_endian(data, 8, 4)) / 2;
    picture.bits = static_cast<int>(little_endian(data, 14, 2));
    return picture;
}

// Where a headerless BMP's colour rows start: after its header, the masks a 40-byte header with
// BI_BITFIELDS is followed by, and the palette the header counts (all 2^bits entries when it says 0,
// as an icon's header usually does).
std::uint64_t colour_rows_offset(Bytes dib, const Picture& picture)
{
    std::uint32_t header_size = little_endian(dib, 0, 4);
    std::uint32_t compression = little_endian(dib, 16, 4);
    std::uint64_t palette = 0;
    if (picture.bits >= 1 && picture.bits <= 8) {
        std::uint32_t used = little_endian(dib, 32, 4);
        std::uint64_t most = 1u << picture.bits;
        palette = 4 * (used == 0 ? most : std::min<std::uint64_t>(used, most));
    }
    return header_size + (header_size == INFO_HEADER_BYTES && compression == 3 ? 12 : 0) + palette;
}

// The headerless BMP as a BMP file our decoder reads: a file header in front, the height halved so
// that only the colour rows are read. A 32-bit picture's fourth byte is its alpha in an icon, which
// a plain 40-byte header does not say: that header becomes a V3 one with an alpha mask.
std::vector<std::uint8_t> as_bmp_file(Bytes dib, const Picture& picture)
{
    std::uint32_t header_size = std::min<std::uint32_t>(little_endian(dib, 0, 4), static_cast<std::uint32_t>(dib.size()));
    bool with_alpha = picture.bits == 32 && little_endian(dib, 16, 4) == 0 && header_size == INFO_HEADER_BYTES;
    std::uint32_t new_header = with_alpha ? V3_HEADER_BYTES : header_size;
    std::vector<std::uint8_t> file(BMP_FILE_HEADER_BYTES + new_header + (dib.size() - header_size));
    file[0] = 'B';
    file[1] = 'M';
    put_little_endian(file, 2, static_cast<std::uint32_t>(file.size()), 4);
    std::memcpy(file.data() + BMP_FILE_HEADER_BYTES, dib.data(), header_size);
    std::memcpy(file.data() + BMP_FILE_HEADER_BYTES + new_header, dib.data() + header_size, dib.size() - header_size);
    put_little_endian(file, BMP_FILE_HEADER_BYTES, new_header, 4);
    put_little_endian(file, BMP_FILE_HEADER_BYTES + 8, static_cast<std::uint32_t>(picture.height), 4);
    if (with_alpha) {
        put_little_endian(file, BMP_FILE_HEADER_BYTES + 16, 3, 4); // BI_BITFIELDS
        const std::uint32_t masks[] = { 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000 };
        for (std::size_t i = 0; i < 4; ++i)
            put_little_endian(file, BMP_FILE_HEADER_BYTES + INFO_HEADER_BYTES + 4 * i, masks[i], 4);
    }
    std::uint64_t pixels = BMP_FILE_HEADER_BYTES + (new_header - header_size) + colour_rows_offset(dib, picture);
    put_little_endian(file, 10, static_cast<std::uint32_t>(std::min<std::uint64_t>(pixels, 0xFFFFFFFFu)), 4);
    return file;
}

Image as_rgba(Image image) { return image.mode() == Mode::RGBA ? std::move(image) : convert(image, Mode::RGBA); }

bool side_in_range(const Picture& picture)
{
    return picture.width > 0 && picture.height > 0 && picture.width <= kMaxIconSide && picture.height <= kMaxIconSide;
}

// A BMP picture with its transparency: its own alpha when it has some, else the mask below the
// colour rows (a set bit is a transparent pixel).
util::Result<Image> decode_bmp_picture(const Picture& picture)
{
    if (!side_in_range(picture))
        return util::Result<Image>::failure(PICTURE_TOO_LARGE);
    auto decoded = detail::decode_bmp(as_bmp_file(picture.data, picture), static_cast<std::uint64_t>(kMaxIconSide) * kMaxIconSide);
    if (!decoded)
        return decoded.error();
    if (decoded->mode() == Mode::RGBA)
        return std::move(*decoded);
    Image image = as_rgba(std::move(*decoded));
    std::uint64_t colour_row = (static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.bits) + 31) / 32 * 4;
    std::uint64_t mask_row = (static_cast<std::uint64_t>(picture.width) + 31) / 32 * 4;
    std::uint64_t rows = static_cast<std::uint64_t>(picture.height);
    std::uint64_t mask_start = colour_rows_offset(picture.data, picture) + colour_row * rows;
    if (mask_start > picture.data.size() || mask_row * rows > picture.data.size() - mask_start)
        return util::Result<Image>::failure(MASK_CUT_SHORT);
    for (int y = 0; y < image.height(); ++y) {
        // Mask rows run bottom-up, as the colour rows do.
        const std::uint8_t* mask = picture.data.data() + mask_start + mask_row * static_cast<std::uint64_t>(image.height() - 1 - y);
        std::uint8_t* out = image.row(y);
        for (int x = 0; x < image.width(); ++x)
            out[4 * x + 3] = (mask[x / 8] >> (7 - x % 8) & 1) ? 0 : 255;
    }
    return image;
}

util::Result<Image> decode_png_picture(const Picture& picture)
{
    if (!side_in_range(picture))
        return util::Result<Image>::failure(PICTURE_TOO_LARGE);
    auto decoded = decode(picture.data, { .apply_orientation = false, .alpha = Alpha::Keep, .max_pixels = static_cast<std::uint64_t>(kMaxIconSide) * kMaxIconSide });
    if (!decoded)
        return decoded.error();
    return as_rgba(std::move(*decoded));
}

} // namespace

util::Result<Image> decode_icon(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < DIRECTORY_HEADER_BYTES || little_endian(bytes, 0, 2) != 0 || little_endian(bytes, 2, 2) != 1)
        return util::Result<Image>::failure(NOT_AN_ICON);
    std::size_t count = little_endian(bytes, 4, 2);
    if (count == 0)
        return util::Result<Image>::failure(NO_PICTURES);
    if (bytes.size() < DIRECTORY_HEADER_BYTES + count * DIRECTORY_ENTRY_BYTES)
        return util::Result<Image>::failure(CUT_SHORT);

    std::optional<Picture> largest;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t entry = DIRECTORY_HEADER_BYTES + i * DIRECTORY_ENTRY_BYTES;
        std::uint64_t size = little_endian(bytes, entry + 8, 4), offset = little_endian(bytes, entry + 12, 4);
        if (offset > bytes.size() || size > bytes.size() - offset)
            return util::Result<Image>::failure(CUT_SHORT);
        auto picture = measure(bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)),
            static_cast<int>(little_endian(bytes, entry + 6, 2)));
        if (!picture)
            return util::Result<Image>::failure(PICTURE_UNKNOWN);
        auto area = [](const Picture& p) { return p.width * p.height; };
        if (!largest || area(*picture) > area(*largest) || (area(*picture) == area(*largest) && picture->bits > largest->bits))
            largest = picture;
    }
    try {
        return is_png(largest->data) ? decode_png_picture(*largest) : decode_bmp_picture(*largest);
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory for the icon.");
    }
}

util::Result<Image> decode_icon_file(const std::string& path)
{
    auto bytes = detail::read_whole_file(path, kMaxIconFileBytes);
    if (!bytes)
        return bytes.error();
    return decode_icon(*bytes);
}

} // namespace imaging
