/*
 * Checks the image decoder, the encoders and the file savers from outside, by feeding them small
 * inputs built in memory and comparing pixels, header bytes, messages and folder contents. Inputs
 * come from libvips, from the encoders under test, or from PNG and GIF writers here that assemble
 * files byte by byte, which gives control over palettes, declared sizes and missing parts. A
 * typical test draws a picture of known colours, turns it into bytes, decodes those from memory or
 * through a file, then samples points well inside each flat area. Files go into a shared output
 * directory under names particular to each test. Save tests clear their own subfolder first,
 * because they count what is left in it.
 */
#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pixel_maps.hpp"
#include "bmp_writer.hpp"
#include "imaging_fixtures.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <tuple>
#include <gtest/gtest.h>
#include <vips/vips8>
#include <zlib.h>

using namespace imaging;
using imaging::testing::make_pattern;
using imaging::testing::output_dir;
using imaging::testing::same_pixels;
using Bytes = std::vector<std::uint8_t>;
using vips::VImage;

namespace {

void write_file(const std::string& path, const Bytes& bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // a caller goes on to decode the path. Binary mode keeps a 0x0A byte from becoming two on
    // Windows. An empty vector leaves an empty file, which the bad-input test needs.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The suffix selects the libvips saver and may carry its options in brackets, as in ".jpg[Q=95]"
// or ".webp[lossless]".
Bytes vips_save(const VImage& image, const char* suffix)
{
    void* buffer = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(suffix, &buffer, &size);
    Bytes bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    // libvips hands over a GLib allocation, so it is released with g_free, and only after the
    // vector has copied it.
    g_free(buffer);
    return bytes;
}

// A vips image holding its own copy of the pixels.
VImage vips_image(const Image& image)
{
    // VImage takes over the reference that the C call returns, so there is nothing to release
    // here.
    return VImage(vips_image_new_from_memory_copy(image.data(), image.byte_size(), image.width(), image.height(),
        image.channels(), VIPS_FORMAT_UCHAR));
}

// Four flat quadrants, so that lossy codecs and turns keep each corner's colour recognisable.
constexpr Color kRed { 220, 20, 20, 255 }, kGreen { 20, 200, 20, 255 }, kBlue { 20, 20, 220, 255 };
// The bottom right quarter is the white background showing through, not a fourth paste. Halves
// round down, so even sizes give equal quadrants. At 16 × 12 each is 8 × 6: red covers x 0-7 and y
// 0-5, and white begins at (8, 6).
Image quadrants(int width, int height)
{
    Image image = new_image(width, height, Mode::RGB, kWhite);
    paste(image, new_image(width / 2, height / 2, Mode::RGB, kRed), 0, 0);
    paste(image, new_image(width / 2, height / 2, Mode::RGB, kGreen), width / 2, 0);
    paste(image, new_image(width / 2, height / 2, Mode::RGB, kBlue), 0, height / 2);
    return image;
}

// Each colour channel is compared on its own, and alpha is ignored: a test that cares about
// transparency has to check it separately. A tolerance of 0 demands the exact colour.
bool near(Color a, Color b, int tolerance = 12)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// PNG stores its integers with the highest byte first: 300 is written as 00 00 01 2C.
void put_be32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A PNG chunk is length, type, data and checksum. The length counts the data alone, while the CRC
// covers type and data, which is why those two are joined in one buffer first. With empty data the
// chunk is still 12 bytes long.
void put_chunk(Bytes& png, const char* type, const Bytes& data)
{
    put_be32(png, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put_be32(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A grey PNG of the given size, bit depth 1; with `rows` true its pixel data is real (all zero) and
// compresses about a thousandfold, without it the file stops after the header.
Bytes grey_png(std::uint32_t width, std::uint32_t height, bool rows)
{
    Bytes png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    Bytes header;
    put_be32(header, width);
    put_be32(header, height);
    // Bit depth 1, then colour type 0 (grey), and zeros for the compression method, filter method
    // and no interlacing.
    header.insert(header.end(), { 1, 0, 0, 0, 0 });
    put_chunk(png, "IHDR", header);
    if (rows) {
        // Each row is one filter byte followed by its pixels packed eight to a byte, rounded up.
        // For 11000 × 11000 that is 1 + 1375 = 1376 bytes a row, 15,136,000 in all. The height is
        // widened first so that the product is computed as a size_t.
        Bytes raw(static_cast<std::size_t>(height) * (1 + (width + 7) / 8), 0);
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        Bytes packed(size);
        // `size` goes in as the capacity of the buffer and comes back as the length used, so the
        // resize below must follow this call.
        compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
        packed.resize(size);
        put_chunk(png, "IDAT", packed);
    }
    put_chunk(png, "IEND", {});
    return png;
}

// `image` (RGB, at most 256 colours) as a GIF, written here: libvips saves GIF only where it was built
// with cgif, which the Windows build is not. The palette holds the colours exactly; every pixel is a
// 9-bit literal code, with a clear code well before the code table would need wider codes.
struct GifOptions {
    std::optional<int> transparent_index; // a graphic control extension naming it, before the image
    bool local_palette = false; // the palette in the image descriptor instead of the global table
};

// Builds the file in the order a GIF reader expects: screen size, global palette, comment,
// optional transparency block, image descriptor, optional local palette, then the LZW data. More
// than 256 colours would not work, since an index is stored in one byte and the palette is cut to
// 256 entries.
Bytes gif_of(const Image& image, const GifOptions& options = {})
{
    std::vector<Color> palette;
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Color c = *read_pixel(image, x, y);
            auto found = std::find_if(palette.begin(), palette.end(), [&](Color p) { return p.r == c.r && p.g == c.g && p.b == c.b; });
            // A new colour is appended, so palette order is the order of first appearance, row by
            // row. The iterator is taken again from insert because growing the vector invalidates
            // the old one.
            if (found == palette.end())
                found = palette.insert(palette.end(), c);
            indices.push_back(static_cast<std::uint8_t>(found - palette.begin()));
        }
    // The table size announced in the header is fixed, so unused entries are filled with black to
    // make up exactly 256 × 3 bytes.
    palette.resize(256, Color { 0, 0, 0, 255 });
    // GIF integers have the low byte first, the reverse of PNG: 300 is written as 2C 01.
    auto le16 = [](Bytes& out, int v) { out.insert(out.end(), { static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8) }); };
    Bytes gif = { 'G', 'I', 'F', '8', '9', 'a' };
    le16(gif, image.width());
    le16(gif, image.height());
    auto put_palette = [&](const std::vector<Color>& colours) {
        for (const Color& c : colours)
            gif.insert(gif.end(), { c.r, c.g, c.b });
    };
    if (options.local_palette) {
        // The top bit announces a global table and the low three bits give its size as 2 to the
        // power n + 1: n = 0 here means two colours, and the 7 in 0xF7 below means 256.
        gif.insert(gif.end(), { 0x80, 0, 0 }); // a global table of two colours the image does not use
        put_palette({ Color { 1, 2, 3, 255 }, Color { 4, 5, 6, 255 } });
    } else {
        gif.insert(gif.end(), { 0xF7, 0, 0 }); // a global table of 256 colours
        put_palette(palette);
    }
    gif.insert(gif.end(), { '!', 0xFE, 4, 'n', 'o', 't', 'e', 0 }); // a comment before the control block
    // The 0x01 flag makes the index that follows count as transparent. Without this block every
    // palette entry is opaque.
    if (options.transparent_index)
        gif.insert(gif.end(), { '!', 0xF9, 4, 0x01, 0, 0, static_cast<std::uint8_t>(*options.transparent_index), 0 });
    gif.push_back(',');
    le16(gif, 0);
    le16(gif, 0);
    le16(gif, image.width());
    le16(gif, image.height());
    // 0x87 announces a local table of 256 colours, which takes precedence over the global one for
    // this image. Zero means no local table, so the global one applies.
    gif.push_back(options.local_palette ? 0x87 : 0);
    if (options.local_palette)
        put_palette(palette);
    // A decoder adds at most one table entry per code after a clear, starting at 258. After 200
    // literals it has reached about 457, still below 512, the point at which codes would grow to
    // 10 bits.
    constexpr int CLEAR = 256, END = 257, CODES_BETWEEN_CLEARS = 200;
    Bytes packed;
    std::uint32_t bits = 0;
    int count = 0;
    // Codes are packed from the low bit up, and bits that do not fill a byte wait for the next
    // code. From an empty state, 256 puts out byte 00 and leaves one bit set; a following index 0
    // then puts out 01 and leaves two bits waiting. At most 7 bits remain between calls.
    auto put = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            packed.push_back(static_cast<std::uint8_t>(bits));
    };
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // True for the first pixel too, so the stream opens with a clear code.
        if (i % CODES_BETWEEN_CLEARS == 0)
            put(CLEAR);
        put(indices[i]);
    }
    put(END);
    // Up to 7 bits of the end code may still be waiting; they go out in a last byte padded with
    // zeros.
    if (count > 0)
        packed.push_back(static_cast<std::uint8_t>(bits));
    gif.push_back(8); // the smallest code size: 8 bits, so codes start at 9
    // GIF data travels in sub-blocks with a one-byte length in front, hence at most 255 bytes
    // each. 600 bytes become blocks of 255, 255 and 90. The zero written after the loop is the
    // empty block that ends the data, and ';' ends the file.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, packed.size() - at);
        gif.push_back(static_cast<std::uint8_t>(length));
        gif.insert(gif.end(), packed.begin() + static_cast<std::ptrdiff_t>(at), packed.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    gif.insert(gif.end(), { 0, ';' });
    return gif;
}

TEST(Decode, ChoosesTheDecoderByContentNotName)
{
    Image source = quadrants(16, 12);
    VImage v = vips_image(source);
    struct Case {
        const char* name; // deliberately the wrong extension
        Bytes bytes;
        int tolerance;
    };
    // Lossless formats must give back the exact colours. JPEG gets a wide tolerance because the
    // quadrants' border at y = 6 falls inside an 8 × 8 block, so colours bleed across it.
    const Case cases[] = {
        { "png.jpg", vips_save(v, ".png"), 0 },
        { "jpeg.png", vips_save(v, ".jpg"), 30 },
        { "tiff.png", vips_save(v, ".tif"), 0 },
        { "webp.bmp", vips_save(v, ".webp[lossless]"), 0 },
        { "gif.png", gif_of(source), 0 },
        { "bmp.jpg", testing_support::bmp::encode({ .bits = 24 }, source), 0 },
    };
    for (const auto& c : cases) {
        std::string path = output_dir() + "/" + c.name;
        write_file(path, c.bytes);
        auto decoded = decode_file(path);
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.message();
        ASSERT_EQ(decoded->mode(), Mode::RGB);
        ASSERT_EQ(decoded->width(), 16);
        EXPECT_TRUE(near(*read_pixel(*decoded, 2, 2), kRed, c.tolerance)) << c.name;
        EXPECT_TRUE(near(*read_pixel(*decoded, 13, 9), kWhite, c.tolerance)) << c.name;
    }
}

TEST(Decode, AGifsTransparentPixelsKeepTheColourItsPaletteStoresForThem)
{
    // The green quadrant's palette entry is the transparent index: it is stored green, shown clear. A
    // yellow block (no blue at all) in the white quadrant stays as it is: only the alpha marks a pixel.
    Image source = quadrants(16, 12);
    const Color yellow { 230, 200, 0, 255 };
    paste(source, new_image(4, 3, Mode::RGB, yellow), 11, 8);
    // The first row runs from red into green, so green takes index 1 whatever follows in later
    // rows.
    const int green_index = 1; // palette order follows first appearance: red, green, white, blue, yellow
    struct Case {
        const char* what;
        GifOptions gif;
        Alpha alpha;
        Mode mode;
        Color transparent; // what the green quadrant decodes to
    };
    // In the local palette cases, entry 1 of the global table is (4, 5, 6). A decoder that looked
    // the transparent index up in the wrong table would return that near-black instead of green.
    // The last case shows that Alpha::Keep yields RGBA only if the file has transparency.
    const Case cases[] = {
        { "alpha dropped", { green_index, false }, Alpha::Drop, Mode::RGB, kGreen },
        { "alpha kept", { green_index, false }, Alpha::Keep, Mode::RGBA, { kGreen.r, kGreen.g, kGreen.b, 0 } },
        { "alpha on white", { green_index, false }, Alpha::CompositeOnWhite, Mode::RGB, kWhite },
        { "local palette", { green_index, true }, Alpha::Drop, Mode::RGB, kGreen },
        { "local palette, kept", { green_index, true }, Alpha::Keep, Mode::RGBA, { kGreen.r, kGreen.g, kGreen.b, 0 } },
        { "no transparency", { std::nullopt, false }, Alpha::Keep, Mode::RGB, kGreen },
    };
    for (const auto& c : cases) {
        // The case's position in the array makes the file name, since the descriptions hold spaces
        // and commas.
        const std::string path = output_dir() + "/transparent-" + std::to_string(&c - cases) + ".gif";
        write_file(path, gif_of(source, c.gif));
        // Decoding from memory and from a file must agree, so both are held to the same
        // expectations.
        for (bool from_file : { false, true }) {
            auto decoded = from_file ? decode_file(path, { .alpha = c.alpha }) : decode(gif_of(source, c.gif), { .alpha = c.alpha });
            ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.message();
            ASSERT_EQ(decoded->mode(), c.mode) << c.what;
            // (12, 2) lies in the green quadrant and (2, 2) in the red. The comparisons are exact
            // and include alpha, since GIF is lossless.
            const Color got = *read_pixel(*decoded, 12, 2), red = *read_pixel(*decoded, 2, 2);
            EXPECT_EQ(std::tuple(got.r, got.g, got.b, got.a), std::tuple(c.transparent.r, c.transparent.g, c.transparent.b, c.transparent.a))
                << c.what << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a);
            EXPECT_EQ(std::tuple(red.r, red.g, red.b, red.a), std::tuple(kRed.r, kRed.g, kRed.b, kRed.a)) << c.what << ": the opaque pixels stay";
            const Color kept = *read_pixel(*decoded, 12, 9);
            EXPECT_EQ(std::tuple(kept.r, kept.g, kept.b, kept.a), std::tuple(yellow.r, yellow.g, yellow.b, yellow.a)) << c.what;
        }
    }
}

TEST(Decode, ConvertsEveryModeToEightBitRgb)
{
    // Adding a constant makes libvips compute in floating point, so the result is cast back to
    // bytes before it is saved.
    VImage grey = (VImage::black(4, 4) + 100).cast(VIPS_FORMAT_UCHAR);
    VImage transparent = grey.bandjoin(VImage::black(4, 4).cast(VIPS_FORMAT_UCHAR)); // alpha 0
    // The 16-bit values are multiples of 257, so they scale to exact bytes: 65535 = 255 × 257
    // gives 255, and 32896 = 128 × 257 gives 128. The copy relabels the pixels as 16-bit RGB
    // without changing them.
    VImage deep = (VImage::black(4, 4, VImage::option()->set("bands", 3)) + std::vector<double> { 65535, 32896, 0 })
                      .cast(VIPS_FORMAT_USHORT)
                      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    // Four bands of zero mean no ink at all, which is white paper.
    VImage cmyk = VImage::black(4, 4, VImage::option()->set("bands", 4))
                      .cast(VIPS_FORMAT_UCHAR)
                      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
    struct Case {
        const char* what;
        Bytes bytes;
        Alpha alpha;
        Mode mode;
        Color expected;
    };
    const Case cases[] = {
        { "grey", vips_save(grey, ".png"), Alpha::Drop, Mode::RGB, { 100, 100, 100, 255 } },
        { "16-bit", vips_save(deep, ".png"), Alpha::Drop, Mode::RGB, { 255, 128, 0, 255 } },
        { "alpha dropped", vips_save(transparent, ".png"), Alpha::Drop, Mode::RGB, { 100, 100, 100, 255 } },
        { "alpha on white", vips_save(transparent, ".png"), Alpha::CompositeOnWhite, Mode::RGB, kWhite },
        { "alpha kept", vips_save(transparent, ".png"), Alpha::Keep, Mode::RGBA, { 100, 100, 100, 0 } },
        { "CMYK", vips_save(cmyk, ".jpg"), Alpha::Drop, Mode::RGB, kWhite },
    };
    for (const auto& c : cases) {
        auto decoded = decode(c.bytes, { .alpha = c.alpha });
        ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.message();
        EXPECT_EQ(decoded->mode(), c.mode) << c.what;
        Color got = *read_pixel(*decoded, 1, 1);
        // CMYK passes through both lossy JPEG and a change of colour space, so it may be off by 8
        // levels; the PNG cases may differ by 1 from rounding.
        EXPECT_TRUE(near(got, c.expected, c.mode == Mode::RGB && std::string(c.what) == "CMYK" ? 8 : 1)) << c.what;
        // The colour check above leaves alpha out, and alpha is what tells the kept case (0) from
        // the opaque ones (255).
        EXPECT_EQ(got.a, c.expected.a) << c.what;
    }
}

TEST(Decode, AppliesAllEightExifOrientations)
{
    // Stored 64 × 32: red top left, green top right, blue bottom left, white bottom right.
    // For each tag: the colours shown at the top-left and top-right once the image is upright. A
    // colour JPEG is read by libjpeg here, a TIFF through vips' loader: each road turns it its own way.
    struct Case {
        int orientation;
        bool turned;
        Color top_left, top_right;
    };
    // The two top corners are enough to tell all eight apart, as no two rows have the same pair.
    // Tag 6, for example, turns the stored picture a quarter clockwise: the blue bottom left comes
    // to the top left, and the red top left goes to the top right. Tags 5 to 8 also swap width and
    // height.
    const Case cases[] = {
        { 1, false, kRed, kGreen }, { 2, false, kGreen, kRed }, { 3, false, kWhite, kBlue }, { 4, false, kBlue, kWhite },
        { 5, true, kRed, kBlue }, { 6, true, kBlue, kRed }, { 7, true, kWhite, kGreen }, { 8, true, kGreen, kWhite },
    };
    VImage stored = vips_image(quadrants(64, 32));
    for (const auto& c : cases)
        for (const char* format : { ".jpg[Q=95]", ".tif" }) {
            // The tag is set on a copy, so the metadata of the shared image stays untouched from
            // case to case.
            VImage tagged = stored.copy();
            tagged.set(VIPS_META_ORIENTATION, c.orientation);
            Bytes file = vips_save(tagged, format);

            auto upright = decode(file);
            ASSERT_TRUE(upright.ok()) << format << ": " << upright.message();
            EXPECT_EQ(upright->width(), c.turned ? 32 : 64) << format << " " << c.orientation;
            // Both points lie a few pixels in from the edges, and the right one follows the
            // decoded width: x = 60 for an upright 64, x = 28 for a turned 32.
            Color tl = *read_pixel(*upright, 3, 3), tr = *read_pixel(*upright, upright->width() - 4, 3);
            EXPECT_TRUE(near(tl, c.top_left)) << format << " orientation " << c.orientation << ": " << int(tl.r) << "," << int(tl.g) << "," << int(tl.b);
            EXPECT_TRUE(near(tr, c.top_right)) << format << " orientation " << c.orientation;

            // With orientation switched off the tag must have no effect: whichever of the eight it
            // is, the result stays 64 wide with red at the top left.
            auto as_stored = decode(file, { .apply_orientation = false });
            ASSERT_TRUE(as_stored.ok());
            EXPECT_EQ(as_stored->width(), 64) << format;
            EXPECT_TRUE(near(*read_pixel(*as_stored, 3, 3), kRed)) << format;
        }
}

TEST(Encode, WritesTheResolutionIntoJfifAndPhys)
{
    Image image = quadrants(40, 30);
    for (int dpi : { 72, 300, 600 }) {
        auto jpeg = encode_jpeg(image, { .quality = 92, .optimize = true, .dpi = dpi });
        ASSERT_TRUE(jpeg.ok());
        const Bytes& j = *jpeg;
        // The JFIF name follows the 2-byte start marker, the 2-byte segment marker and the 2-byte
        // length. Giving the length 5 keeps the closing zero byte in the comparison.
        ASSERT_EQ(std::string(j.begin() + 6, j.begin() + 11), std::string("JFIF\0", 5));
        EXPECT_EQ(j[13], 1) << "density in dots per inch";
        // Density is two bytes, high byte first, across and then down. For 300 they are 1 and 44:
        // 1 × 256 + 44.
        EXPECT_EQ(j[14] << 8 | j[15], dpi);
        EXPECT_EQ(j[16] << 8 | j[17], dpi);
        auto jpeg_dpi = read_resolution(j);
        ASSERT_TRUE(jpeg_dpi.ok());
        EXPECT_NEAR(jpeg_dpi->x_dpi, dpi, 0.01);

        auto png = encode_png(image, { .compression = 9, .dpi = dpi });
        ASSERT_TRUE(png.ok());
        auto png_dpi = read_resolution(*png);
        ASSERT_TRUE(png_dpi.ok());
        // PNG holds whole pixels per metre, so inches do not come back exactly. 72 dpi is 2834.6
        // per metre, stored as 2835, which is 72.009 dpi and just inside the tolerance.
        EXPECT_NEAR(png_dpi->x_dpi, dpi, 0.01);
        EXPECT_NEAR(png_dpi->y_dpi, dpi, 0.01);
    }
}

TEST(Encode, BandedJpegOfALargePageDecodesLikeOneStream)
{
    // Large plain encodings are made in bands on several threads and joined; the pixels must be
    // those of a single stream (optimised tables are always one stream, the pixels do not change).
    for (Mode mode : { Mode::RGB, Mode::L }) {
        // Neither side is a multiple of 8, so the last blocks of the rows and of the page are only
        // partly covered by pixels.
        Image page = make_pattern(1500, 1300, mode);
        auto banded = encode_jpeg(page, { .quality = 90, .optimize = false });
        // Same quality means the same rounding of the picture data, with only the entropy coding
        // differing. That is why two lossy files can be compared pixel for pixel.
        auto single = encode_jpeg(page, { .quality = 90, .optimize = true });
        ASSERT_TRUE(banded.ok() && single.ok());
        auto a = decode(*banded), b = decode(*single);
        ASSERT_TRUE(a.ok()) << a.message();
        ASSERT_TRUE(b.ok()) << b.message();
        EXPECT_TRUE(same_pixels(*a, *b));
    }
}

TEST(Encode, PngRoundTripsExactly)
{
    for (Mode mode : { Mode::L, Mode::RGB, Mode::RGBA }) {
        Image image = make_pattern(33, 17, mode);
        auto png = encode_png(image);
        ASSERT_TRUE(png.ok());
        // Alpha::Keep is needed for the RGBA round, where the alpha channel is part of what must
        // survive.
        auto back = decode(*png, { .alpha = Alpha::Keep });
        ASSERT_TRUE(back.ok());
        // Grey files are decoded as RGB, so the expected picture is converted before the
        // comparison.
        Image expected = mode == Mode::L ? convert(image, Mode::RGB) : image.copy();
        EXPECT_TRUE(same_pixels(*back, expected));
    }
}

TEST(Decode, BadInputsGiveErrors)
{
    Image photo = make_pattern(300, 200, Mode::RGB);
    Bytes png = *encode_png(photo);
    Bytes jpeg = *encode_jpeg(photo, { .quality = 90 });
    std::string dir = output_dir();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The cases fail for different reasons: no bytes, data cut off, content that is no image, or
    // too many pixels. huge-header.png declares 400 megapixels and holds none, whereas bomb.png is
    // complete, with a valid row of data for each line, so it is its size that has to be refused.
    const Case cases[] = {
        { "zero.png", {} },
        { "truncated.png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)) },
        { "truncated.jpg", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * 2 / 3)) },
        // An incomplete download whose last bytes (the end marker) arrived: grey rows, never an image.
        { "cut-with-end-marker.jpg", [&] { Bytes b(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 3)); b.push_back(0xFF); b.push_back(0xD9); return b; }() },
        { "text.png", Bytes { 'h', 'e', 'l', 'l', 'o', '\n' } },
        { "huge-header.png", grey_png(20000, 20000, false) },
        { "bomb.png", grey_png(11000, 11000, true) }, // 121 megapixels in a few kilobytes
        { "truncated.bmp", [&] { Bytes b = testing_support::bmp::encode({ .bits = 24 }, photo); b.resize(b.size() / 2); return b; }() },
    };
    for (const auto& c : cases) {
        std::string path = dir + "/bad-" + c.name;
        write_file(path, c.bytes);
        auto decoded = decode_file(path);
        EXPECT_FALSE(decoded.ok()) << c.name;
        if (!decoded.ok()) {
            EXPECT_FALSE(decoded.message().empty());
        }
    }
    // Reads the file that the loop above has just written, so this check must come after it.
    EXPECT_EQ(decode_file(dir + "/bad-zero.png").message(), "The file is empty.");
    EXPECT_FALSE(decode_file(dir + "/no-such-file.png").ok());
    EXPECT_FALSE(decode_file(dir).ok());
    // A named pipe or a device is refused at once, not read until someone writes to it.
    if (testing_support::has_special_files()) {
        std::string pipe = dir + "/pipe.jpg";
        // Frees the name if an earlier run left its pipe behind; removing a path that does not
        // exist is no error.
        std::filesystem::remove(pipe);
        ASSERT_TRUE(testing_support::make_named_pipe(pipe));
        EXPECT_FALSE(decode_file(pipe).ok());
        // This device delivers zeros without end, so reading it to the end would never finish.
        EXPECT_FALSE(decode_file("/dev/zero").ok());
    }
    // Confirms the premise of the bomb case: about 15 MB of rows really do pack into less than 64
    // KB, so the file's own size gives no warning.
    EXPECT_LT(grey_png(11000, 11000, true).size(), 64u * 1024);
}

TEST(Decode, AFileCutShortIsRefusedOnEveryRun)
{
    // A photo-like picture (noise on gradients) large enough that the library works on it with all its
    // threads; each cut file is opened twenty times and must be refused twenty times, never shown with
    // its missing rows black.
    Image photo(1600, 1200, Mode::RGB);
    std::uint32_t seed = 1;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            // A fixed seed and unsigned wrap-around give the same picture on every run. The noise
            // is taken from the upper bits, as the low bits of such a generator repeat quickly.
            // The first step gives 14 from a range of 0 to 23, so pixel (0, 0) is (14, 14, 74).
            // The highest possible channel value is 199 + 23 = 222, so nothing overflows a byte.
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 24);
            std::uint8_t* p = photo.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 200 / photo.width() + noise);
            p[1] = static_cast<std::uint8_t>(y * 200 / photo.height() + noise);
            p[2] = static_cast<std::uint8_t>(60 + (x + y) * 100 / (photo.width() + photo.height()) + noise);
        }
    const Bytes jpeg = *encode_jpeg(photo, { .quality = 90 });
    const Bytes png = *encode_png(photo);
    const Bytes jpeg_end = { 0xFF, 0xD9 };
    Bytes png_end;
    put_chunk(png_end, "IEND", {});
    struct Cut {
        const char* name;
        const Bytes* file;
        double kept; // the fraction of the file kept
        const Bytes* end; // what the cut file ends with after that: the format's end marker, or nothing
    };
    const Cut cuts[] = {
        { "90-with-end.jpg", &jpeg, 0.90, &jpeg_end }, { "95.jpg", &jpeg, 0.95, nullptr }, { "97.jpg", &jpeg, 0.97, nullptr },
        { "98.jpg", &jpeg, 0.98, nullptr }, { "99.jpg", &jpeg, 0.99, nullptr }, { "99.5.jpg", &jpeg, 0.995, nullptr },
        { "90-with-end.png", &png, 0.90, &png_end }, { "95.png", &png, 0.95, nullptr }, { "97.png", &png, 0.97, nullptr },
        { "98.png", &png, 0.98, nullptr }, { "99.png", &png, 0.99, nullptr }, { "99.5.png", &png, 0.995, nullptr },
    };
    // The whole files must open first, otherwise the refusals below would prove nothing about the
    // cuts.
    ASSERT_TRUE(decode(jpeg).ok() && decode(png).ok());
    for (const Cut& cut : cuts) {
        Bytes bytes(cut.file->begin(), cut.file->begin() + static_cast<long>(static_cast<double>(cut.file->size()) * cut.kept));
        if (cut.end)
            bytes.insert(bytes.end(), cut.end->begin(), cut.end->end());
        const std::string path = output_dir() + "/cut-" + cut.name;
        write_file(path, bytes);
        int refused = 0;
        for (int run = 0; run < 20; ++run) {
            // Even runs decode from memory and odd ones from the file, ten of each.
            auto decoded = run % 2 ? decode_file(path) : decode(bytes);
            refused += decoded.ok() ? 0 : 1;
            if (!decoded.ok()) {
                // Searching backwards from position 0 can match only at the start, so this checks
                // the beginning of the message and leaves its ending free.
                EXPECT_EQ(decoded.message().rfind("The image file is damaged or incomplete", 0), 0u) << cut.name << ": " << decoded.message();
            }
        }
        EXPECT_EQ(refused, 20) << cut.name;
    }
}

TEST(Save, ReplacesTheFileOnlyWhenComplete)
{
    std::string dir = output_dir() + "/save";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string path = dir + "/out.jpg";
    // The old content is not an image, so a successful decode after the save proves it was
    // replaced.
    write_file(path, { 'o', 'l', 'd' });
    ASSERT_TRUE(save_jpeg(quadrants(40, 30), path, { .dpi = 300 }).ok());
    auto back = decode_file(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->width(), 40);
    // Counts the entries of the folder: only out.jpg may be there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file left";

    // A missing folder and an image without pixels must both fail, and the count below shows that
    // neither attempt created an entry.
    EXPECT_FALSE(save_png(quadrants(4, 4), dir + "/missing-folder/out.png").ok());
    EXPECT_FALSE(save_jpeg(Image(), dir + "/empty.jpg").ok());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// On every system: a folder of the target's name (the special files of POSIX below).
TEST(Save, AFolderAsTheTargetIsRefusedAtOnceAndLeftAsItWas)
{
    std::string dir = output_dir() + "/save-over-folder";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/folder.jpg");
    const std::string path = dir + "/folder.jpg";
    util::Status saved = save_jpeg(quadrants(8, 8), path);
    ASSERT_FALSE(saved.ok());
    // The path as the system writes it (with backslashes on Windows).
    const std::string shown = std::filesystem::path(path).make_preferred().string();
    EXPECT_EQ(saved.message().rfind("Cannot save over " + shown + ": ", 0), 0u) << saved.message();
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // Together with the check above, this shows the folder was neither replaced nor written into.
    EXPECT_TRUE(std::filesystem::is_empty(path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file left";
}

TEST(Save, APipeAFolderOrADeviceAsTheTargetIsRefusedAtOnceAndLeftAsItWas)
{
    if (!testing_support::has_special_files())
        GTEST_SKIP() << "no named pipes or device files here";
    std::string dir = output_dir() + "/save-not-a-file";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(testing_support::make_named_pipe(dir + "/pipe.jpg"));
    std::filesystem::create_directory(dir + "/folder.jpg");
    ASSERT_TRUE(testing_support::make_device_link("/dev/null", dir + "/device.jpg"));
    for (const char* name : { "pipe.jpg", "folder.jpg", "device.jpg" }) {
        std::string path = dir + "/" + name;
        // `status` follows links, so for device.jpg this is the type of the device. If the save
        // put an ordinary file in place of the link, the type read afterwards would differ.
        auto type = std::filesystem::status(path).type();
        util::Status saved = save_jpeg(quadrants(8, 8), path);
        EXPECT_FALSE(saved.ok()) << name;
        EXPECT_EQ(saved.message().rfind("Cannot save over " + path + ": ", 0), 0u) << saved.message();
        EXPECT_EQ(std::filesystem::status(path).type(), type) << name;
    }
    // The three targets made above and nothing else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3) << "no temporary file left";
}

} // namespace
