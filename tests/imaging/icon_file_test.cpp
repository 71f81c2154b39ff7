// Icon files: the largest picture read whichever way it is stored (PNG through the codecs, a
// headerless BMP through our own decoder with its transparency mask), compared pixel by pixel with
// the picture the test wrote, and the damaged and cut-short files refused.
#include "imaging/codec.hpp"
#include "imaging/icon_file.hpp"
#include "imaging_fixtures.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace imaging;
using imaging::testing::make_pattern;

namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& out, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Whether the pixel at (x, y) of a picture is marked transparent by its mask: a diagonal band, so
// that every row and both directions of the rows show.
bool masked(int x, int y) { return (x + 2 * y) % 5 == 0; }

// A headerless BMP of an icon: a 40-byte header stating twice the height, the palette, the colour
// rows bottom-up, then the one-bit mask rows bottom-up. `pixels` is RGB or, at 32 bits, RGBA.
// An 8-bit picture's palette holds `colours` entries (the header says so when fewer than 256).
Bytes dib(const Image& pixels, int bits, bool with_mask = true, int colours = 256)
{
    Bytes out;
    put(out, 40, 4);
    put(out, static_cast<std::uint32_t>(pixels.width()), 4);
    put(out, static_cast<std::uint32_t>(pixels.height() * 2), 4);
    put(out, 1, 2);
    put(out, static_cast<std::uint32_t>(bits), 2);
    for (int i = 0; i < 4; ++i)
        put(out, 0, 4);
    put(out, colours == 256 ? 0 : static_cast<std::uint32_t>(colours), 4);
    put(out, 0, 4);
    if (bits == 8)
        for (int i = 0; i < colours; ++i)
            put(out, static_cast<std::uint32_t>(i | (255 - i) << 8 | (i * 7 % 256) << 16), 4); // B, G, R of entry i
    for (int y = pixels.height() - 1; y >= 0; --y) {
        std::size_t start = out.size();
        for (int x = 0; x < pixels.width(); ++x) {
            const std::uint8_t* p = pixels.pixel(x, y);
            if (bits == 8) {
                out.push_back(p[0]); // the test's 8-bit pictures hold the index in red
            } else {
                out.insert(out.end(), { p[2], p[1], p[0] });
                if (bits == 32)
                    out.push_back(p[3]);
            }
        }
        while ((out.size() - start) % 4)
            out.push_back(0);
    }
    if (with_mask)
        for (int y = pixels.height() - 1; y >= 0; --y) {
            Bytes row(static_cast<std::size_t>((pixels.width() + 31) / 32 * 4), 0);
            for (int x = 0; x < pixels.width(); ++x)
                if (masked(x, y))
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            out.insert(out.end(), row.begin(), row.end());
        }
    return out;
}

Bytes png(const Image& pixels)
{
    auto encoded = encode_png(pixels);
    EXPECT_TRUE(encoded.ok()) << encoded.message();
    return encoded ? *encoded : Bytes();
}

struct Entry {
    int size; // the directory's word for the side (0 means 256)
    int bits;
    Bytes data;
};

Bytes icon_file(const std::vector<Entry>& entries)
{
    Bytes out;
    put(out, 0, 2);
    put(out, 1, 2);
    put(out, static_cast<std::uint32_t>(entries.size()), 2);
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (const Entry& e : entries) {
        out.push_back(static_cast<std::uint8_t>(e.size));
        out.push_back(static_cast<std::uint8_t>(e.size));
        out.push_back(0);
        out.push_back(0);
        put(out, 1, 2);
        put(out, static_cast<std::uint32_t>(e.bits), 2);
        put(out, static_cast<std::uint32_t>(e.data.size()), 4);
        put(out, offset, 4);
        offset += static_cast<std::uint32_t>(e.data.size());
    }
    for (const Entry& e : entries)
        out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

// The RGBA the decoder must give for a picture the test wrote: its own alpha at 32 bits when some
// pixel's alpha is above zero, else opaque where the mask is clear.
Image expected_rgba(const Image& pixels, bool alpha_from_mask)
{
    Image out(pixels.width(), pixels.height(), Mode::RGBA);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const std::uint8_t* p = pixels.pixel(x, y);
            std::uint8_t* o = out.pixel(x, y);
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
            o[3] = alpha_from_mask ? (masked(x, y) ? 0 : 255) : (pixels.channels() == 4 ? p[3] : 255);
        }
    return out;
}

// Palette indices in red, below `colours`.
Image palette_indices(int side, int colours = 256)
{
    Image indices = make_pattern(side, side, Mode::RGB);
    for (std::size_t i = 0; i < indices.byte_size(); i += 3)
        indices.data()[i] = static_cast<std::uint8_t>(indices.data()[i] % colours);
    return indices;
}

// The palette entry i of dib()'s 8-bit pictures, as RGB.
Image through_palette(const Image& indices)
{
    Image out(indices.width(), indices.height(), Mode::RGB);
    for (int y = 0; y < indices.height(); ++y)
        for (int x = 0; x < indices.width(); ++x) {
            int i = indices.pixel(x, y)[0];
            std::uint8_t* o = out.pixel(x, y);
            o[0] = static_cast<std::uint8_t>(i * 7 % 256);
            o[1] = static_cast<std::uint8_t>(255 - i);
            o[2] = static_cast<std::uint8_t>(i);
        }
    return out;
}

Image with_alpha_everywhere_zero(Image image)
{
    for (std::size_t i = 3; i < image.byte_size(); i += 4)
        image.data()[i] = 0;
    return image;
}

void expect_pixels(const util::Result<Image>& decoded, const Image& expected, const std::string& what)
{
    ASSERT_TRUE(decoded.ok()) << what << ": " << decoded.message();
    ASSERT_EQ(decoded->mode(), Mode::RGBA) << what;
    ASSERT_EQ(decoded->width(), expected.width()) << what;
    ASSERT_EQ(decoded->height(), expected.height()) << what;
    EXPECT_TRUE(imaging::testing::same_pixels(*decoded, expected)) << what;
}

} // namespace

TEST(IconFile, TheLargestPictureIsReadWhicheverWayItIsStored)
{
    const Image small_rgba = make_pattern(16, 16, Mode::RGBA), large_rgba = make_pattern(48, 48, Mode::RGBA);
    const Image rgb = make_pattern(21, 21, Mode::RGB); // an odd side: colour rows and mask rows padded
    const Image indices = palette_indices(40);
    const Image few_indices = palette_indices(18, 20);
    Image opaque_32 = make_pattern(33, 33, Mode::RGBA);
    for (std::size_t i = 3; i < opaque_32.byte_size(); i += 4)
        opaque_32.data()[i] |= 1; // some alpha above zero everywhere: the picture's own alpha counts
    const Image zero_alpha = with_alpha_everywhere_zero(make_pattern(24, 24, Mode::RGBA));

    struct Case {
        const char* what;
        std::vector<Entry> entries;
        Image expected;
    };
    Case cases[] = {
        { "PNG pictures, the largest listed between two smaller",
            { { 16, 32, png(small_rgba) }, { 48, 32, png(large_rgba) }, { 32, 32, png(make_pattern(32, 32, Mode::RGBA)) } },
            expected_rgba(large_rgba, false) },
        { "an opaque PNG comes out opaque", { { 21, 24, png(rgb) } }, expected_rgba(rgb, false) },
        { "24-bit BMP with its mask", { { 16, 32, png(small_rgba) }, { 21, 24, dib(rgb, 24) } }, expected_rgba(rgb, true) },
        { "32-bit BMP: its own alpha, not the mask", { { 33, 32, dib(opaque_32, 32) } }, expected_rgba(opaque_32, false) },
        { "32-bit BMP whose alpha is zero everywhere: the mask", { { 24, 32, dib(zero_alpha, 32) } }, expected_rgba(zero_alpha, true) },
        { "8-bit BMP through its palette, with its mask", { { 40, 8, dib(indices, 8) } }, expected_rgba(through_palette(indices), true) },
        { "8-bit BMP whose palette holds fewer colours than it could", { { 18, 8, dib(few_indices, 8, true, 20) } },
            expected_rgba(through_palette(few_indices), true) },
        { "a BMP larger than every PNG beside it", { { 48, 32, png(large_rgba) }, { 40, 8, dib(indices, 8) }, { 0, 32, dib(make_pattern(64, 64, Mode::RGB), 24) } },
            expected_rgba(make_pattern(64, 64, Mode::RGB), true) },
        { "sized by the picture's own header, not the directory's word", { { 255, 32, png(small_rgba) }, { 1, 32, png(large_rgba) } },
            expected_rgba(large_rgba, false) },
    };
    for (const Case& c : cases)
        expect_pixels(decode_icon(icon_file(c.entries)), c.expected, c.what);
}

TEST(IconFile, TheProgramsOwnIconGivesItsLargestPicture)
{
    auto decoded = decode_icon_file((std::filesystem::path(KL_TEST_DATA_DIR) / "../../resources/logo.ico").string());
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    EXPECT_EQ(decoded->width(), 256);
    EXPECT_EQ(decoded->height(), 256);
    EXPECT_EQ(decoded->mode(), Mode::RGBA);
}

TEST(IconFile, DamagedOrCutShortFilesAreRefusedWithTheirReason)
{
    const Image picture = make_pattern(20, 20, Mode::RGB);
    const Bytes good = icon_file({ { 16, 32, png(make_pattern(16, 16, Mode::RGBA)) }, { 20, 24, dib(picture, 24) } });
    Bytes no_pictures = icon_file({});
    Bytes cursor = good;
    cursor[2] = 2;
    Bytes png_damaged = icon_file({ { 16, 32, png(make_pattern(16, 16, Mode::RGBA)) } });
    for (std::size_t i = png_damaged.size() - 30; i < png_damaged.size() - 12; ++i)
        png_damaged[i] ^= 0x5A; // inside the image data: its checksum no longer holds
    Bytes mask_missing = icon_file({ { 20, 24, dib(picture, 24, false) } });
    Bytes too_large = icon_file({ { 0, 32, png(make_pattern(kMaxIconSide + 1, 2, Mode::RGB)) } });

    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        { "an empty file", {}, "The file is not an icon file." },
        { "a PNG file", png(picture), "The file is not an icon file." },
        { "a cursor file", cursor, "The file is not an icon file." },
        { "no pictures", no_pictures, "The icon file holds no pictures." },
        { "its directory cut short", Bytes(good.begin(), good.begin() + 20), "The icon file is cut short: a picture lies past its end." },
        { "its last picture cut short", Bytes(good.begin(), good.end() - 1), "The icon file is cut short: a picture lies past its end." },
        { "a BMP without its mask", mask_missing, "The icon file is cut short: a picture's mask is incomplete." },
        { "a picture too large for an icon", too_large, "The icon's picture is too large." },
    };
    for (const Case& c : cases) {
        auto decoded = decode_icon(c.bytes);
        ASSERT_FALSE(decoded.ok()) << c.what;
        EXPECT_EQ(decoded.message(), c.reason) << c.what;
    }
    EXPECT_FALSE(decode_icon(png_damaged).ok()) << "a PNG picture whose data is damaged";
    EXPECT_TRUE(decode_icon(good).ok()) << "the file the damaged ones were cut from is good";

    std::filesystem::path folder = std::filesystem::path(imaging::testing::output_dir()) / "logo.ico";
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(decode_icon_file(folder.string()).ok()) << "a folder of the icon's name";
    EXPECT_FALSE(decode_icon_file((folder / "missing.ico").string()).ok());
}
