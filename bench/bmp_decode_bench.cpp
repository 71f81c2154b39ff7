// Times opening a 12-megapixel BMP (4000 x 3000, what a phone's "save as BMP" or a scanner gives) with
// the codec, against libvips' ImageMagick loader reading the same bytes into memory (the way BMP was
// opened before the codec had a decoder of its own), and reports each side's peak memory. Every
// measured case runs in a process of its own, so a peak belongs to one decoder and its input.
//
// Usage: bmp_decode_bench [repeats]
#include "bench_support.hpp"
#include "bmp_writer.hpp"
#include "imaging/codec.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <vips/vips8>

using namespace imaging;
namespace bmp = testing_support::bmp;

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

struct Figure {
    double ms = -1;
    long peak_kib = 0;
};

// A photo-like gradient with noise, so that no decoder meets long runs of one value.
Image make_photo()
{
    Image photo(kWidth, kHeight, Mode::RGB);
    std::uint32_t seed = 4242;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int noise = static_cast<int>(seed >> 28);
            std::uint8_t* p = photo.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / kWidth + noise - 8, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / kHeight + noise - 8, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(160 + noise * 2 - 16, 0, 255));
        }
    return photo;
}

// The pixels as ImageMagick gives them through vips, copied out as the codec's Image would hold them.
void magick_decode(const bmp::Bytes& bytes)
{
    VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
    {
        vips::VImage image = vips::VImage::magickload_buffer(blob,
            vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
        std::size_t size = 0;
        g_free(image.write_to_memory(&size));
    }
    vips_area_unref(VIPS_AREA(blob));
}

void report(const char* name, Figure ours, Figure theirs)
{
    char ratio[32] = "n/a";
    if (ours.ms > 0 && theirs.ms > 0)
        std::snprintf(ratio, sizeof ratio, "%.1fx", theirs.ms / ours.ms);
    std::printf("%-30s %10.1f %14.1f %9s %11.0f %15.0f\n", name, ours.ms, theirs.ms, ratio, ours.peak_kib / 1024.0, theirs.peak_kib / 1024.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (VIPS_INIT(argv[0]) != 0)
        return 1;
    vips_concurrency_set(8); // as the codec starts vips
    vips_cache_set_max(0);

    struct Case {
        const char* name;
        bmp::Layout layout;
    };
    std::vector<bmp::Rgb> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[static_cast<std::size_t>(i)] = { static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i) };
    const Case cases[] = {
        { "24-bit, bottom-up", { .bits = 24 } },
        { "32-bit BITFIELDS, top-down", { .header_size = 124, .bits = 32, .compression = bmp::BITFIELDS, .top_down = true, .masks = { 0xFF0000, 0xFF00, 0xFF, 0 } } },
        { "8-bit grey palette", { .bits = 8, .palette = grey } },
    };
    std::printf("%d x %d BMP decoded from memory to RGB; median of %d runs; peak = the process's maximum RSS\n\n", kWidth, kHeight, repeats);
    std::printf("%-30s %10s %14s %9s %11s %15s\n", "file", "ours ms", "ImageMagick ms", "speed-up", "ours MiB", "ImageMagick MiB");
    for (const Case& c : cases) {
        // The file is made in each child, so the parent never holds one that every fork would inherit.
        auto make_file = [&] {
            Image photo = make_photo();
            if (c.layout.bits == 8)
                for (std::size_t i = 0; i < photo.byte_size(); i += 3)
                    photo.data()[i + 1] = photo.data()[i + 2] = photo.data()[i];
            return bmp::encode(c.layout, photo);
        };
        Figure ours = bench::in_child<Figure>([&] {
            bmp::Bytes bytes = make_file();
            if (!decode(bytes).ok())
                return Figure {};
            return Figure { bench::median_ms(repeats, [&] { (void)decode(bytes); }) };
        });
        Figure theirs = bench::in_child<Figure>([&] {
            bmp::Bytes bytes = make_file();
            try {
                magick_decode(bytes); // warm-up: ImageMagick's start-up
                return Figure { bench::median_ms(repeats, [&] { magick_decode(bytes); }) };
            } catch (const vips::VError&) {
                return Figure {}; // a vips built without ImageMagick: no reference figure
            }
        });
        report(c.name, ours, theirs);
    }
    return 0;
}
