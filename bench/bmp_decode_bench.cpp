// Times opening a 12-megapixel BMP (4000 x 3000, what a phone's "save as BMP" or a scanner gives) with
// the codec, against Python Pillow decoding the same bytes from memory to RGB
// (bmp_reference.py, run with an argument vector), and reports each side's peak memory. Every
// measured case runs in a process of its own, so a peak belongs to one decoder and its input (Pillow's
// includes the Python interpreter, about 10 MiB).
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
#include <thread>
#include <unistd.h>
#include <vector>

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

// Pillow's median and peak for the file, or a default Figure when it could not run.
Figure pillow_decode(const std::string& path, int repeats)
{
    bool ran = false;
    const std::string out = bench::run_reference({ "/usr/bin/python3", KL_BENCH_DIR "/bmp_reference.py", path, std::to_string(repeats) }, &ran);
    Figure figure;
    if (!ran || std::sscanf(out.c_str(), "%lf %ld", &figure.ms, &figure.peak_kib) != 2)
        return {};
    return figure;
}

bool write_file(const std::string& path, const bmp::Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void report(const char* name, Figure ours, Figure theirs)
{
    char ratio[32] = "n/a";
    if (ours.ms > 0 && theirs.ms > 0)
        std::snprintf(ratio, sizeof ratio, "%.1fx", theirs.ms / ours.ms);
    std::printf("%-30s %10.1f %10.1f %9s %11.0f %11.0f\n", name, ours.ms, theirs.ms, ratio, ours.peak_kib / 1024.0, theirs.peak_kib / 1024.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char folder[] = "/tmp/kl-bmp-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string file = std::string(folder) + "/photo.bmp";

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
    std::printf("%d x %d BMP decoded from memory to RGB; median of %d runs; peak = the process's maximum RSS; %u cores\n", kWidth, kHeight, repeats,
        std::thread::hardware_concurrency());
    std::printf("goal: no figure of its own in the list of waits; the decoder should stay ahead of Pillow\n\n");
    std::printf("%-30s %10s %10s %9s %11s %11s\n", "file", "ours ms", "Pillow ms", "speed-up", "ours MiB", "Pillow MiB");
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
        // Pillow reads the same bytes from a file the parent writes once per case and removes after.
        Figure theirs;
        if (write_file(file, make_file()))
            theirs = pillow_decode(file, repeats);
        unlink(file.c_str());
        report(c.name, ours, theirs);
    }
    rmdir(folder);
    return 0;
}
