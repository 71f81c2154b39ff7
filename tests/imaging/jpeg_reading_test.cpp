// JPEG files as the photo tools open them. A file whose data restarts at whole rows of blocks is
// decoded in bands on several threads; whatever the sampling, the restart spacing, the size or the
// orientation, the picture must be exactly the one vips' own loader shows once turned upright (the
// reference here), and a file damaged or cut inside any band is refused.
#include "imaging/codec.hpp"
#include "imaging/jpeg_reader.hpp"
#include "imaging_fixtures.hpp"
#include "util/worker_pool.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <vips/vips8>

using namespace imaging;
using imaging::testing::output_dir;
using imaging::testing::same_pixels;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Encoding {
    const char* what;
    int width, height;
    int luma_h, luma_v; // the luma's sampling factors; chroma is 1 × 1
    bool grey = false;
    unsigned restart_blocks = 0; // a restart marker every so many blocks (MCUs), or
    int restart_rows = 0;        // every so many rows of blocks
    bool progressive = false;
    bool in_bands = false; // read in bands where there are threads for it
};

// Noise on gradients, different in every channel and every pixel, so that chroma smoothed from the
// wrong neighbour row shows.
Image noisy_photo(int width, int height, bool grey)
{
    Image image(width, height, grey ? Mode::L : Mode::RGB);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < image.channels(); ++c)
                image.pixel(x, y)[c] = static_cast<std::uint8_t>((x * (c + 1) + y * (3 - c)) % 200 + random() % 56);
    return image;
}

// The picture encoded by libjpeg as `how` says, with an EXIF orientation when one is given.
Bytes encode(const Image& image, const Encoding& how, int orientation = 0)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = image.channels();
    cinfo.in_color_space = how.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 88, TRUE);
    if (!how.grey) {
        cinfo.comp_info[0].h_samp_factor = how.luma_h;
        cinfo.comp_info[0].v_samp_factor = how.luma_v;
    }
    cinfo.restart_interval = how.restart_blocks;
    cinfo.restart_in_rows = how.restart_rows;
    if (how.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation) {
        const JOCTET exif[] = { 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, // little-endian TIFF, IFD at 8
            1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<JOCTET>(orientation), 0, 0, 0, 0, 0, 0, 0 };
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.row(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// What vips' loader shows for the file: its pixels turned upright by its own reading of the tag,
// grey spread to colour.
Image reference(const Bytes& jpeg)
{
    // The imaging layer starts vips its own way, and only once: through one of its calls.
    static const bool started = encode_png(Image(1, 1, Mode::RGB)).ok();
    EXPECT_TRUE(started);
    vips::VImage image = vips::VImage::new_from_buffer(jpeg.data(), jpeg.size(), "").autorot();
    if (image.bands() == 1)
        image = vips::VImage::bandjoin(std::vector<vips::VImage> { image, image, image });
    std::size_t size = 0;
    void* pixels = image.write_to_memory(&size);
    Image out(image.width(), image.height(), Mode::RGB);
    EXPECT_EQ(size, out.byte_size());
    std::memcpy(out.data(), pixels, std::min(size, out.byte_size()));
    g_free(pixels);
    return out;
}

// Where each restart marker of the file starts.
std::vector<std::size_t> restart_markers(const Bytes& jpeg)
{
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7)
            at.push_back(i);
    return at;
}

void write_file(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

TEST(JpegReading, EveryLayoutAndOrientationShowsThePixelsOfOneWholeDecode)
{
    const Encoding encodings[] = {
        // Odd sizes: the last row and column of blocks are partly outside the picture.
        { .what = "4:2:0, a restart every row", .width = 1203, .height = 997, .luma_h = 2, .luma_v = 2, .restart_rows = 1, .in_bands = true },
        // 100 blocks a row: a segment starts at a row's start only every 7 rows.
        { .what = "4:2:0, a restart every 7 blocks", .width = 1600, .height = 1200, .luma_h = 2, .luma_v = 2, .restart_blocks = 7, .in_bands = true },
        { .what = "4:2:0, a restart every 250 blocks", .width = 1600, .height = 1200, .luma_h = 2, .luma_v = 2, .restart_blocks = 250, .in_bands = true },
        { .what = "4:2:0, a restart every 3 rows", .width = 1000, .height = 1500, .luma_h = 2, .luma_v = 2, .restart_rows = 3, .in_bands = true },
        { .what = "4:2:2, a restart every row", .width = 1203, .height = 997, .luma_h = 2, .luma_v = 1, .restart_rows = 1, .in_bands = true },
        { .what = "4:4:4, a restart every row", .width = 803, .height = 611, .luma_h = 1, .luma_v = 1, .restart_rows = 1, .in_bands = true },
        { .what = "4:4:0, a restart every row", .width = 803, .height = 611, .luma_h = 1, .luma_v = 2, .restart_rows = 1, .in_bands = true },
        { .what = "grey, a restart every row", .width = 1203, .height = 997, .luma_h = 1, .luma_v = 1, .grey = true, .restart_rows = 1, .in_bands = true },
        { .what = "narrower than a block", .width = 5, .height = 700, .luma_h = 2, .luma_v = 2, .restart_rows = 1, .in_bands = true },
        // Read in one piece.
        { .what = "4:2:0 without restarts", .width = 1203, .height = 997, .luma_h = 2, .luma_v = 2 },
        { .what = "progressive", .width = 1203, .height = 997, .luma_h = 2, .luma_v = 2, .restart_rows = 1, .progressive = true },
        { .what = "too short for bands", .width = 1600, .height = 40, .luma_h = 2, .luma_v = 2, .restart_rows = 1 },
        // 99 blocks a row and a restart every 100 blocks: only every 100th row starts a segment.
        { .what = "segments across rows", .width = 1584, .height = 1200, .luma_h = 2, .luma_v = 2, .restart_blocks = 100 },
    };
    const bool threads = util::worker_count() > 1;
    for (const Encoding& how : encodings) {
        const Image photo = noisy_photo(how.width, how.height, how.grey);
        const bool first = &how == &encodings[0];
        for (int orientation : { 1, 2, 3, 4, 5, 6, 7, 8 }) {
            if (!first && orientation != 1 && orientation != 6 && orientation != 3)
                continue; // every orientation on one layout; the others upright, half and quarter turned
            const Bytes jpeg = encode(photo, how, orientation);
            if (orientation == 1) {
                const int bands = detail::jpeg_band_count(jpeg);
                EXPECT_EQ(bands > 1, how.in_bands && threads) << how.what << ": " << bands << " bands";
                EXPECT_GE(bands, 1) << how.what << ": read by libjpeg here";
            }
            const Image expected = reference(jpeg);
            util::Result<Image> decoded = decode(jpeg);
            ASSERT_TRUE(decoded.ok()) << how.what << ", orientation " << orientation << ": " << decoded.message();
            EXPECT_TRUE(same_pixels(*decoded, expected)) << how.what << ", orientation " << orientation;
            if (orientation == 6) {
                const std::string path = output_dir() + "/layout-" + std::to_string(&how - encodings) + ".jpg";
                write_file(path, jpeg);
                util::Result<Image> from_file = decode_file(path);
                ASSERT_TRUE(from_file.ok()) << how.what << ": " << from_file.message();
                EXPECT_TRUE(same_pixels(*from_file, expected)) << how.what << ", from the file";
                util::Result<Image> as_stored = decode(jpeg, { .apply_orientation = false });
                ASSERT_TRUE(as_stored.ok());
                EXPECT_EQ(as_stored->width(), how.width) << how.what;
                EXPECT_EQ(as_stored->height(), how.height) << how.what;
            }
        }
    }
}

TEST(JpegReading, AnOrientationTagItCannotUseLeavesThePictureAsStored)
{
    const Image photo = noisy_photo(48, 32, false);
    const Bytes plain = encode(photo, { "plain", 48, 32, 2, 2 });
    const Image stored = reference(plain);
    // An APP1 segment after SOI holding `tiff` (from its byte-order mark on).
    auto with_exif = [&](Bytes tiff) {
        Bytes segment { 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0 };
        segment.insert(segment.end(), tiff.begin(), tiff.end());
        segment[2] = static_cast<std::uint8_t>((segment.size() - 2) >> 8);
        segment[3] = static_cast<std::uint8_t>((segment.size() - 2) & 0xFF);
        Bytes jpeg = plain;
        jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
        return jpeg;
    };
    struct Case {
        const char* what;
        Bytes tiff;
        bool turned; // shown 32 × 48, a quarter turned
    };
    const Case cases[] = {
        { "big-endian, 6", { 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0 }, true },
        // No offset of a next directory: the tag's entry is the segment's last 12 bytes.
        { "the entry ends the segment", { 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0 }, true },
        { "the tag after another", { 'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0, 0x0F, 0x01, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0,
                                       0, 0, 0, 0 }, true },
        { "value 9", { 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 9, 0, 0, 0, 0, 0, 0 }, false },
        { "value 0", { 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0 }, false },
        { "directory past the end", { 'M', 'M', 0, 42, 0, 0, 0x7F, 0xF0, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0 }, false },
        { "entries past the end", { 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 9, 0x01, 0x12, 0, 3 }, false },
        { "no byte order", { 'X', 'X', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0 }, false },
        { "only a signature", {}, false },
    };
    for (const Case& c : cases) {
        util::Result<Image> decoded = decode(with_exif(c.tiff));
        ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.message();
        EXPECT_EQ(decoded->width(), c.turned ? 32 : 48) << c.what;
        if (!c.turned) {
            EXPECT_TRUE(same_pixels(*decoded, stored)) << c.what;
        }
    }
}

TEST(JpegReading, AFileDamagedInAnyBandIsRefused)
{
    const Encoding how { "4:2:0, a restart every row", 1600, 1200, 2, 2, false, 0, 1 };
    const Bytes good = encode(noisy_photo(how.width, how.height, false), how, 6);
    const std::vector<std::size_t> markers = restart_markers(good);
    ASSERT_EQ(markers.size(), 1200u / 16 - 1);
    auto edited = [&](const std::function<void(Bytes&)>& edit) {
        Bytes bytes = good;
        edit(bytes);
        return bytes;
    };
    const std::size_t late = markers[60], early = markers[3];
    struct Case {
        const char* what;
        Bytes bytes;
        bool in_bands; // its restart markers still look whole: the band with the damage refuses it
    };
    const Case cases[] = {
        { "a late segment half gone", edited([&](Bytes& b) { b.erase(b.begin() + static_cast<long>((late + markers[61]) / 2), b.begin() + static_cast<long>(markers[61])); }), true },
        { "bytes added before an early restart", edited([&](Bytes& b) { b.insert(b.begin() + static_cast<long>(early), { 0x12, 0x34, 0x56 }); }), true },
        { "a restart out of turn", edited([&](Bytes& b) { b[late + 1] = static_cast<std::uint8_t>(0xD0 + (b[late + 1] - 0xD0 + 3) % 8); }), false },
        { "a restart missing", edited([&](Bytes& b) { b.erase(b.begin() + static_cast<long>(late), b.begin() + static_cast<long>(late) + 2); }), false },
        { "an end marker in the middle", edited([&](Bytes& b) { b[late + 1] = 0xD9; }), false },
        { "cut, its end marker kept", edited([&](Bytes& b) { b.resize(late); b.insert(b.end(), { 0xFF, 0xD9 }); }), false },
        { "cut in the last segment", edited([&](Bytes& b) { b.resize(b.size() - 40); }), false },
        { "the end marker lost", edited([&](Bytes& b) { b.resize(b.size() - 2); }), false },
        // Every row is decoded before the tail is reached: only reading on to the end marker sees it.
        { "the end marker overwritten", edited([&](Bytes& b) { b.resize(b.size() - 2); b.insert(b.end(), { 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC }); }), false },
    };
    ASSERT_TRUE(decode(good).ok());
    const bool threads = util::worker_count() > 1;
    EXPECT_EQ(detail::jpeg_band_count(good) > 1, threads);
    for (const Case& c : cases) {
        EXPECT_EQ(detail::jpeg_band_count(c.bytes) > 1, c.in_bands && threads) << c.what;
        const std::string path = output_dir() + "/damaged-band.jpg";
        write_file(path, c.bytes);
        for (int run = 0; run < 3; ++run) {
            util::Result<Image> decoded = run == 2 ? decode_file(path) : decode(c.bytes);
            ASSERT_FALSE(decoded.ok()) << c.what;
            EXPECT_EQ(decoded.message().rfind("The image file is damaged or incomplete: ", 0), 0u) << c.what << ": " << decoded.message();
        }
    }
}

TEST(JpegReading, AHeaderLibjpegRefusesIsRefusedWithItsReason)
{
    const Bytes good = encode(noisy_photo(48, 32, false), { "plain", 48, 32, 2, 2 });
    std::size_t frame = 0; // the frame header's marker: FF C0, length, precision, height, width
    while (frame + 1 < good.size() && !(good[frame] == 0xFF && good[frame + 1] == 0xC0))
        ++frame;
    ASSERT_LT(frame + 9, good.size());
    auto edited = [&](const std::function<void(Bytes&)>& edit) {
        Bytes bytes = good;
        edit(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        { "cut inside the headers", edited([&](Bytes& b) { b.resize(frame + 4); }), "Premature end of JPEG file" },
        { "a frame header one byte shorter than its components", edited([&](Bytes& b) { --b[frame + 3]; }), "Bogus marker length" },
        { "a frame no pixels wide", edited([&](Bytes& b) { b[frame + 7] = b[frame + 8] = 0; }), "Empty JPEG image (DNL not supported)" },
    };
    ASSERT_TRUE(decode(good).ok());
    for (const Case& c : cases) {
        const std::string path = output_dir() + "/damaged-header.jpg";
        write_file(path, c.bytes);
        for (bool from_file : { false, true }) {
            util::Result<Image> decoded = from_file ? decode_file(path) : decode(c.bytes);
            ASSERT_FALSE(decoded.ok()) << c.what;
            EXPECT_EQ(decoded.message(), std::string("The image file is damaged or not supported: ") + c.message) << c.what;
        }
    }
}

} // namespace
