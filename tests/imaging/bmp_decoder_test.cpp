// The BMP decoder, through the codec: every header, depth and compression read pixel by pixel from
// files the test writes itself, the RLE codes that leave pixels unwritten, alpha as the codec gives
// it for PNG, and the damaged, cut-short and oversized files refused by name.
#include "bmp_writer.hpp"
#include "imaging/codec.hpp"
#include "imaging/pixel_maps.hpp"
#include "imaging_fixtures.hpp"

#include <bit>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace imaging;
using imaging::testing::make_pattern;
using imaging::testing::same_pixels;
namespace bmp = testing_support::bmp;
using bmp::Bytes;
using bmp::Layout;
using bmp::Rgb;

namespace {

// An odd width, so every depth's rows need padding to four bytes (1-bit rows two bytes, 4-bit one...).
constexpr int kWidth = 13, kHeight = 5;

std::vector<Rgb> palette_of(int size)
{
    std::vector<Rgb> palette;
    for (int i = 0; i < size; ++i)
        palette.push_back({ static_cast<std::uint8_t>(i * 37 % 256), static_cast<std::uint8_t>(255 - i * 11 % 256),
            static_cast<std::uint8_t>(i * 101 % 256) });
    return palette;
}

// An image drawn from the palette in short runs, so that RLE has runs to write and every entry shows.
Image palette_picture(const std::vector<Rgb>& palette)
{
    Image image(kWidth, kHeight, Mode::RGB);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb& c = palette[static_cast<std::size_t>((x / 3 + y * 2) % static_cast<int>(palette.size()))];
            std::copy(c.begin(), c.end(), image.pixel(x, y));
        }
    return image;
}

// What a channel of `mask` holds of the 8-bit value `c` once read back: the writer rounds it to the
// mask's width, the reader scales it back to 0..255.
std::uint8_t through_mask(std::uint8_t c, std::uint32_t mask)
{
    double max = static_cast<double>(mask >> std::countr_zero(mask));
    return static_cast<std::uint8_t>(std::lround(static_cast<double>(std::lround(c * max / 255.0)) * 255.0 / max));
}

Image through_masks(const Image& source, const std::array<std::uint32_t, 4>& masks, Mode mode)
{
    Image out(source.width(), source.height(), mode);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            for (int c = 0; c < out.channels(); ++c)
                out.pixel(x, y)[c] = through_mask(source.pixel(x, y)[c], masks[static_cast<std::size_t>(c)]);
    return out;
}

constexpr std::array<std::uint32_t, 4> RGB555 { 0x7C00, 0x03E0, 0x001F, 0 }, RGB565 { 0xF800, 0x07E0, 0x001F, 0 },
    ARGB4444 { 0x0F00, 0x00F0, 0x000F, 0xF000 }, XRGB8888 { 0xFF0000, 0xFF00, 0xFF, 0 }, ARGB8888 { 0xFF0000, 0xFF00, 0xFF, 0xFF000000 },
    ABGR8888 { 0xFF, 0xFF00, 0xFF0000, 0xFF000000 }, A2RGB10 { 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000 };

TEST(DecodeBmp, ReadsEveryHeaderDepthAndCompressionPixelByPixel)
{
    Image colour = make_pattern(kWidth, kHeight, Mode::RGB);
    Image with_alpha = make_pattern(kWidth, kHeight, Mode::RGBA);
    struct Case {
        const char* what;
        Layout layout;
        const Image* source = nullptr; // null: a picture drawn from the layout's palette
        std::array<std::uint32_t, 4> read_as {}; // masks the pixels are read with; none: exact
        Mode mode = Mode::RGB;
    };
    const Case cases[] = {
        { "OS/2 core 1-bit", { .header_size = 12, .bits = 1, .palette = palette_of(2) } },
        { "OS/2 core 4-bit", { .header_size = 12, .bits = 4, .palette = palette_of(16) } },
        { "OS/2 core 8-bit, short palette", { .header_size = 12, .bits = 8, .palette = palette_of(40) } },
        { "OS/2 core 24-bit", { .header_size = 12, .bits = 24 }, &colour },
        { "1-bit", { .bits = 1, .palette = palette_of(2) } },
        { "1-bit, one colour", { .bits = 1, .palette = palette_of(1) } },
        { "4-bit, 6 of 16 colours", { .bits = 4, .palette = palette_of(6) } },
        { "8-bit", { .bits = 8, .palette = palette_of(256) } },
        { "8-bit top-down", { .bits = 8, .top_down = true, .palette = palette_of(9) } },
        { "8-bit after a V5 header", { .header_size = 124, .bits = 8, .palette = palette_of(9) } },
        { "16-bit 5-5-5 by default", { .bits = 16 }, &colour, RGB555 },
        { "16-bit 5-6-5 bitfields", { .bits = 16, .compression = bmp::BITFIELDS, .masks = RGB565 }, &colour, RGB565 },
        { "16-bit 4-4-4-4 in a V5 header", { .header_size = 124, .bits = 16, .compression = bmp::BITFIELDS, .masks = ARGB4444 },
            &with_alpha, ARGB4444, Mode::RGBA },
        { "24-bit bottom-up", { .bits = 24 }, &colour },
        { "24-bit top-down", { .bits = 24, .top_down = true }, &colour },
        { "24-bit in a V4 header", { .header_size = 108, .bits = 24 }, &colour },
        // A plain header has no alpha mask: the fourth byte is padding, whatever it holds.
        { "32-bit, alpha byte ignored", { .bits = 32, .masks = { 0, 0, 0, 0xFF000000 } }, &with_alpha, XRGB8888 },
        { "32-bit, V3 alpha mask", { .header_size = 56, .bits = 32, .masks = { 0, 0, 0, 0xFF000000 } }, &with_alpha, ARGB8888, Mode::RGBA },
        { "32-bit bitfields in a V2 header", { .header_size = 52, .bits = 32, .compression = bmp::BITFIELDS, .masks = XRGB8888 },
            &colour, XRGB8888 },
        { "32-bit alpha bitfields, blue high", { .bits = 32, .compression = bmp::ALPHABITFIELDS, .masks = ABGR8888 },
            &with_alpha, ABGR8888, Mode::RGBA },
        { "32-bit 10-10-10-2 in a V4 header", { .header_size = 108, .bits = 32, .compression = bmp::BITFIELDS, .masks = A2RGB10 },
            &with_alpha, A2RGB10, Mode::RGBA },
        { "32-bit top-down, V5", { .header_size = 124, .bits = 32, .compression = bmp::BITFIELDS, .top_down = true, .masks = ARGB8888 },
            &with_alpha, ARGB8888, Mode::RGBA },
        { "RLE8", { .bits = 8, .compression = bmp::RLE8, .palette = palette_of(200) } },
        { "RLE8 top-down", { .bits = 8, .compression = bmp::RLE8, .top_down = true, .palette = palette_of(7) } },
        { "RLE4", { .bits = 4, .compression = bmp::RLE4, .palette = palette_of(16) } },
        { "RLE4 in a V5 header", { .header_size = 124, .bits = 4, .compression = bmp::RLE4, .palette = palette_of(5) } },
    };
    for (const Case& c : cases) {
        Image drawn = c.source ? Image() : palette_picture(c.layout.palette);
        const Image& source = c.source ? *c.source : drawn;
        Image expected = c.read_as[0] ? through_masks(source, c.read_as, c.mode) : source.copy();
        auto decoded = decode(bmp::encode(c.layout, source), { .alpha = Alpha::Keep });
        ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.message();
        EXPECT_TRUE(same_pixels(*decoded, expected)) << c.what;
    }
}

TEST(DecodeBmp, AlphaComesOutAsThePngOfTheSamePixels)
{
    Image picture = make_pattern(kWidth, kHeight, Mode::RGBA);
    Bytes file = bmp::encode({ .header_size = 124, .bits = 32, .compression = bmp::BITFIELDS, .masks = ARGB8888 }, picture);
    Bytes png = *encode_png(picture);
    for (Alpha alpha : { Alpha::Keep, Alpha::Drop, Alpha::CompositeOnWhite }) {
        auto from_bmp = decode(file, { .alpha = alpha });
        auto from_png = decode(png, { .alpha = alpha });
        ASSERT_TRUE(from_bmp.ok() && from_png.ok()) << from_bmp.message();
        EXPECT_TRUE(same_pixels(*from_bmp, *from_png)) << static_cast<int>(alpha);
    }
}

TEST(DecodeBmp, AnAlphaMaskThatIsZeroEverywhereOpensOpaque)
{
    // Writers that fill in an alpha mask but never the alpha: every viewer shows these opaque.
    Image opaque = make_pattern(kWidth, kHeight, Mode::RGB);
    Image invisible = convert(opaque, Mode::RGBA);
    for (std::size_t i = 3; i < invisible.byte_size(); i += 4)
        invisible.data()[i] = 0;
    auto decoded = decode(bmp::encode({ .header_size = 124, .bits = 32, .compression = bmp::BITFIELDS, .masks = ARGB8888 }, invisible),
        { .alpha = Alpha::Keep });
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    EXPECT_TRUE(same_pixels(*decoded, opaque));
}

// A 4 × 3 RLE8 file from its raw codes, with a palette of red, green and blue.
Bytes rle8(const Bytes& codes, bool top_down = false)
{
    Layout layout { .bits = 8, .compression = bmp::RLE8, .top_down = top_down, .palette = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } } };
    return bmp::file(layout, 4, 3, codes);
}

TEST(DecodeBmp, RleCodesThatSkipPixelsLeaveThemTransparentWhite)
{
    constexpr Color R { 255, 0, 0, 255 }, G { 0, 255, 0, 255 }, B { 0, 0, 255, 255 }, W { 255, 255, 255, 0 };
    struct Case {
        const char* what;
        Bytes codes;
        std::array<Color, 12> expected; // rows top to bottom
    };
    const Case cases[] = {
        // Bottom row: two red, end of line. Middle: a delta one right, three absolute pixels (padded
        // to an even length), end of line. Then end of bitmap: the top row is never written.
        { "end of line, delta, absolute, end of bitmap",
            { 2, 0, 0, 0, /**/ 0, 2, 1, 0, 0, 3, 1, 2, 0, 0, 0, 0, /**/ 0, 1 },
            { W, W, W, W, /**/ W, G, B, R, /**/ R, R, W, W } },
        // A delta that moves up a row keeps its column; the rows it passes are not written.
        { "delta up a row", { 1, 2, 0, 2, 1, 1, 1, 2, 0, 1 }, { W, W, W, W, /**/ W, W, B, W, /**/ B, W, W, W } },
        // A run past the right edge is cut there; the next row starts only at an end of line.
        { "run past the edge", { 200, 1, 0, 0, 4, 0, 3, 2, 0, 0, 4, 2, 0, 1 }, { B, B, B, B, /**/ R, R, R, R, /**/ G, G, G, G } },
        // Data that stops once every pixel is written needs no end code.
        { "complete without end codes", { 4, 0, 0, 0, 4, 1, 0, 0, 4, 2 }, { B, B, B, B, /**/ G, G, G, G, /**/ R, R, R, R } },
    };
    for (const Case& c : cases) {
        auto decoded = decode(rle8(c.codes), { .alpha = Alpha::Keep });
        ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.message();
        bool whole = std::none_of(c.expected.begin(), c.expected.end(), [&](Color p) { return p.a == 0; });
        EXPECT_EQ(decoded->mode(), whole ? Mode::RGB : Mode::RGBA) << c.what;
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(*read_pixel(*decoded, i % 4, i / 4), c.expected[static_cast<std::size_t>(i)]) << c.what << ", pixel " << i;
        // The tools drop alpha: what was not written is white paper, as composited on white.
        auto dropped = decode(rle8(c.codes), { .alpha = Alpha::Drop });
        auto composited = decode(rle8(c.codes), { .alpha = Alpha::CompositeOnWhite });
        ASSERT_TRUE(dropped.ok() && composited.ok());
        EXPECT_TRUE(same_pixels(*dropped, *composited)) << c.what;
    }
    // RLE4 absolute runs of an odd length use the high half of their last byte.
    Layout four { .bits = 4, .compression = bmp::RLE4, .palette = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } } };
    auto decoded = decode(bmp::file(four, 3, 1, { 0, 3, 0x12, 0x00, 0, 1 }));
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    EXPECT_EQ(*read_pixel(*decoded, 0, 0), G);
    EXPECT_EQ(*read_pixel(*decoded, 1, 0), B);
    EXPECT_EQ(*read_pixel(*decoded, 2, 0), R);
}

Bytes with(Bytes file, std::size_t at, std::uint64_t value, int size)
{
    bmp::put(file, at, value, size);
    return file;
}

Bytes cut(const Bytes& file, std::size_t removed) { return Bytes(file.begin(), file.end() - static_cast<long>(removed)); }

TEST(DecodeBmp, DamagedCutShortAndOversizedFilesAreRefusedByName)
{
    Image colour = make_pattern(kWidth, kHeight, Mode::RGB);
    Layout six { .bits = 4, .palette = palette_of(6) };
    const Bytes plain = bmp::encode({ .bits = 24 }, colour);
    const Bytes indexed = bmp::encode(six, palette_picture(six.palette));
    const Bytes rle = bmp::encode({ .bits = 8, .compression = bmp::RLE8, .palette = palette_of(7) }, palette_picture(palette_of(7)));
    const Bytes fields = bmp::encode({ .bits = 16, .compression = bmp::BITFIELDS, .masks = RGB565 }, colour);
    const std::string cut_short = "The BMP file is cut short: its pixel data ends before the last row.";
    const std::string bad_masks = "The BMP file is damaged: its colour masks are empty, overlap or have gaps.";
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
        std::uint64_t max_pixels = kMaxDecodePixels;
    };
    const Case cases[] = {
        { "cut inside the header", cut(plain, plain.size() - 30), "The BMP file is cut short: its header is incomplete." },
        // 26 bytes hold the file header and the smallest (OS/2) header: fewer are not taken for a BMP.
        { "cut to 26 bytes", cut(plain, plain.size() - 26), "The BMP file is cut short: its header is incomplete." },
        { "cut to 25 bytes", cut(plain, plain.size() - 25), "Not an image file we can open (JPEG, PNG, BMP, TIFF, WebP or GIF)." },
        { "cut in the last row", cut(plain, 20), cut_short },
        { "cut to the header", cut(plain, plain.size() - 54), cut_short },
        { "RLE cut before its end", cut(rle, 5), cut_short },
        { "masks cut off", cut(fields, fields.size() - 60), "The BMP file is cut short: its header is incomplete." },
        { "embedded JPEG", with(with(plain, bmp::COMPRESSION_FIELD, bmp::JPEG, 4), bmp::BITS_FIELD, 0, 2),
            "BMP files holding a JPEG image cannot be opened; open the JPEG itself." },
        { "embedded PNG", with(with(plain, bmp::COMPRESSION_FIELD, bmp::PNG, 4), bmp::BITS_FIELD, 0, 2),
            "BMP files holding a PNG image cannot be opened; open the PNG itself." },
        { "CMYK", with(plain, bmp::COMPRESSION_FIELD, bmp::CMYK, 4), "CMYK BMP files cannot be opened; save the image as RGB and open that." },
        { "unknown compression", with(plain, bmp::COMPRESSION_FIELD, 9, 4), "The BMP file uses a compression that cannot be read (9)." },
        { "2 bits per pixel", with(indexed, bmp::BITS_FIELD, 2, 2), "The BMP file has a bit depth that cannot be read (2 bits per pixel)." },
        { "64 bits per pixel", with(plain, bmp::BITS_FIELD, 64, 2), "The BMP file has a bit depth that cannot be read (64 bits per pixel)." },
        { "RLE8 at 24 bits", with(plain, bmp::COMPRESSION_FIELD, bmp::RLE8, 4), "The BMP file is damaged: its compression does not fit its bit depth." },
        { "bitfields at 8 bits", with(rle, bmp::COMPRESSION_FIELD, bmp::BITFIELDS, 4), "The BMP file is damaged: its compression does not fit its bit depth." },
        { "OS/2 2.x header", with(plain, bmp::HEADER_SIZE_FIELD, 64, 4), "The BMP file has a header of a kind that cannot be read (64 bytes)." },
        { "header size 0", with(plain, bmp::HEADER_SIZE_FIELD, 0, 4), "The BMP file has a header of a kind that cannot be read (0 bytes)." },
        { "width 0", with(plain, bmp::WIDTH_FIELD, 0, 4), "The image has no pixels." },
        { "height 0", with(plain, bmp::HEIGHT_FIELD, 0, 4), "The image has no pixels." },
        { "negative width", with(plain, bmp::WIDTH_FIELD, static_cast<std::uint32_t>(-13), 4), "The BMP file is damaged: its width is negative." },
        { "height INT_MIN", with(plain, bmp::HEIGHT_FIELD, static_cast<std::uint32_t>(INT_MIN), 4), "The BMP file is damaged: its height is out of range." },
        { "a huge header on a small file", with(with(plain, bmp::WIDTH_FIELD, 100000, 4), bmp::HEIGHT_FIELD, 100000, 4),
            "The image is too large to open (100000 × 100000 pixels)." },
        { "widest top-down", with(with(plain, bmp::WIDTH_FIELD, INT_MAX, 4), bmp::HEIGHT_FIELD, static_cast<std::uint32_t>(-INT_MAX), 4),
            "The image is too large to open (2147483647 × 2147483647 pixels)." },
        { "over the caller's bound", plain, "The image is too large to open (13 × 5 pixels).", 64 },
        { "offset past the end", with(plain, bmp::OFFSET_FIELD, plain.size() + 1, 4),
            "The BMP file is damaged: its pixel data would start past the end of the file." },
        { "offset inside the header", with(plain, bmp::OFFSET_FIELD, 20, 4), "The BMP file is damaged: its pixel data would start inside its header." },
        { "offset inside the masks", with(fields, bmp::OFFSET_FIELD, 60, 4), "The BMP file is damaged: its pixel data would start inside its header." },
        { "empty green mask", with(fields, 58, 0, 4), bad_masks },
        { "overlapping masks", with(fields, 58, 0xFFE0, 4), bad_masks },
        { "a mask with a gap", with(fields, 58, 0x0660, 4), bad_masks },
        { "a mask outside 16 bits", with(fields, 58, 0x70000, 4), bad_masks },
        { "a colour past the palette", [&] { Bytes b = indexed; b[b.size() - 2] = 0x90; return b; }(),
            "The BMP file is damaged: a pixel uses a colour its palette does not hold." },
        { "an RLE colour past the palette", with(rle, rle.size() - 5, 9, 1),
            "The BMP file is damaged: a pixel uses a colour its palette does not hold." },
    };
    for (const Case& c : cases) {
        auto decoded = decode(c.bytes, { .max_pixels = c.max_pixels });
        ASSERT_FALSE(decoded.ok()) << c.what;
        EXPECT_EQ(decoded.message(), c.message) << c.what;
    }
}

TEST(DecodeBmp, NoPrefixOfAFileOpensAsAnythingButTheWholePicture)
{
    // A download cut anywhere is refused; the only prefixes that open are those that lost no pixel
    // (the last row's padding, an end code after the last row), and they open as the whole picture.
    Image colour = make_pattern(kWidth, kHeight, Mode::RGBA);
    const Layout layouts[] = {
        { .header_size = 12, .bits = 8, .palette = palette_of(20) },
        { .bits = 1, .palette = palette_of(2) },
        { .bits = 24 },
        { .header_size = 124, .bits = 32, .compression = bmp::BITFIELDS, .masks = ARGB8888 },
        { .bits = 16, .compression = bmp::ALPHABITFIELDS, .masks = ARGB4444 },
        { .bits = 8, .compression = bmp::RLE8, .palette = palette_of(30) },
        { .bits = 4, .compression = bmp::RLE4, .palette = palette_of(16) },
    };
    for (const Layout& layout : layouts) {
        Image drawn = layout.bits <= 8 ? palette_picture(layout.palette) : colour.copy();
        Bytes file = bmp::encode(layout, drawn);
        auto whole = decode(file, { .alpha = Alpha::Keep });
        ASSERT_TRUE(whole.ok()) << layout.bits << ": " << whole.message();
        int opened = 0;
        for (std::size_t size = 0; size < file.size(); ++size) {
            auto part = decode(std::span(file.data(), size), { .alpha = Alpha::Keep });
            if (part.ok()) {
                ++opened;
                EXPECT_TRUE(same_pixels(*part, *whole)) << layout.bits << " bits, cut to " << size << " of " << file.size();
            }
        }
        // At most the padding or the end codes can go: a few prefixes, never most of them.
        EXPECT_LE(opened, 4) << layout.bits << " bits";
    }
}

} // namespace
