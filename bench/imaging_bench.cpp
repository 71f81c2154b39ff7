// Times the imaging operations the tools lean on hardest against Python Pillow doing the same work on
// the same pixels, and reports each side's peak memory. Every measured case runs in a process of its
// own (ours forked, Pillow's spawned), so a peak belongs to one operation and its input.
//
// Usage: imaging_bench [repeats]
#include "bench_support.hpp"
#include "imaging/codec.hpp"
#include "imaging/enhance.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pdf_writer.hpp"
#include "imaging/pixel_maps.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace imaging;

namespace {

// The page takes 4960 x 7016 x 3 = 104,398,080 bytes. The raw files carry no header, so the
// writer, read_raw and the Pillow script must all be given these same sizes.
constexpr int kPageWidth = 4960, kPageHeight = 7016; // A4 at 600 dpi
constexpr int kFaceWidth = 480, kFaceHeight = 540;

// A page like the ones the sheets print: white paper, lines of dark "text", a colour photo with noise.
Image make_page(int width, int height)
{
    // The seed is fixed, so every run measures the same pixels and timings can be compared between
    // runs.
    Image page = new_image(width, height, Mode::RGB, kWhite);
    std::uint32_t seed = 12345;
    // Taking the top 5 of 32 bits gives 0 to 31; the low bits of such a generator repeat after
    // short periods.
    auto noise = [&seed] { seed = seed * 1664525u + 1013904223u; return static_cast<int>(seed >> 27); };
    // The "text" boxes are 24 to 55 pixels wide and start 40 to 71 pixels apart, so some run
    // together and others leave gaps.
    for (int y = height / 10; y < height * 9 / 10; y += 60)
        for (int x = width / 12; x < width * 11 / 12; x += 40 + noise())
            paste(page, new_image(24 + noise(), 30, Mode::RGB, { 20, 20, 40, 255 }), x, y);
    // The photo is painted after the text and covers it. Its pixels are written through raw
    // pointers, so it has to lie inside the page: its right edge is at 1/2 + 1/3 of the width, its
    // bottom at 1/8 + 1/5 of the height.
    int pw = width / 3, ph = height / 5;
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            std::uint8_t* p = page.pixel(width / 2 + x, height / 8 + y);
            // The ramp gives 0 to 254 and the noise shifts it by -16 to +15, so without the clamp
            // the ends would wrap round in the byte.
            p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / pw + noise() - 16, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / ph + noise() - 16, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(128 + noise() * 3 - 48, 0, 255));
        }
    return page;
}

// Draws a bright spot that fades evenly in all directions, since both distances are divided by the
// width. Red is 190 plus noise of 0 to 15 at the centre; at the farthest corner d is about 0.84,
// which leaves 89 plus noise.
Image make_face()
{
    Image face(kFaceWidth, kFaceHeight, Mode::RGB);
    std::uint32_t seed = 777;
    for (int y = 0; y < kFaceHeight; ++y)
        for (int x = 0; x < kFaceWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int n = static_cast<int>(seed >> 28);
            double d = std::hypot(x - kFaceWidth / 2.0, y - kFaceHeight / 2.5) / kFaceWidth;
            std::uint8_t* p = face.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(190 - 120 * d) + n, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(150 - 110 * d) + n, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(120 - 90 * d) + n, 0, 255));
        }
    return face;
}

// The face enhancer's chain at its preset values.
Image run_face_chain(const Image& original)
{
    // The input stays untouched, so repeated runs all start from the same pixels. Each later step
    // works on the result of the one before, so their order is part of what is measured.
    Image img = original.copy();
    // If the stretch yields no image, the chain carries on with the plain copy.
    if (auto stretched = autocontrast(img, 0.5))
        img = std::move(stretched).value();
    // One 256-entry table for each of the three channels, laid end to end and all alike.
    std::vector<std::uint8_t> table(768);
    // A gamma curve that lifts the midtones and keeps both ends: 0 stays 0, 255 stays 255, and 128
    // becomes 158 (158.5 with the fraction cut off).
    for (int i = 0; i < 256; ++i)
        table[i] = table[256 + i] = table[512 + i] = static_cast<std::uint8_t>(std::pow(i / 255.0, 1.0 / 1.45) * 255);
    if (auto mapped = apply_lut(img, table))
        img = std::move(mapped).value();
    img = enhance_contrast(img, 1.15);
    img = enhance_color(img, 1.3);
    // The one smoothing strength, 0.15, sets both the blur radius (0.15 x 2 = 0.3) and the blend
    // factor below.
    auto blurred = gaussian_blur(img, 0.15 * 2.0);
    img = std::move(blend(img, *blurred, 0.15)).value();
    return std::move(unsharp_mask(img, 1.5, 200, 3)).value();
}

// Loads headerless RGB bytes into an image of the size the caller names. A missing or short file
// ends the process at once, so no case is timed on a partly filled picture.
Image read_raw(const std::string& path, int width, int height)
{
    Image image(width, height, Mode::RGB);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(image.data(), 1, image.byte_size(), f) != image.byte_size()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
    return image;
}

// A negative ms means there is no measurement. The timed bodies below set ms alone and leave their
// peak_kib to bench::in_child.
struct Figure {
    double ms = -1;
    long peak_kib = 0;
};

// Pillow's figure for one operation, from the reference script run with an argument vector.
Figure pillow(const std::string& operation, const std::string& raw, int width, int height, int repeats)
{
    std::string script = KL_BENCH_DIR "/pillow_reference.py";
    // The script reads its arguments by position, so this order has to match what it expects.
    std::vector<std::string> argv = { "/usr/bin/python3", script, operation, raw, std::to_string(width), std::to_string(height),
        std::to_string(repeats) };
    std::string out = bench::run_reference(argv);
    Figure figure;
    // With output such as "12.5" sscanf would fill ms and leave the peak at 0; the reset makes
    // half an answer count as none.
    if (std::sscanf(out.c_str(), "%lf %ld", &figure.ms, &figure.peak_kib) != 2)
        figure = {};
    return figure;
}

// Prints one table row. The ratio is Pillow's time over ours, so 30 ms against 10 ms reads 3.0x;
// it stays "n/a" if either side has no time. The goal is printed as text and not checked.
void report(const char* name, Figure ours, Figure theirs, const char* goal)
{
    char ratio[32] = "n/a";
    if (ours.ms > 0 && theirs.ms > 0)
        std::snprintf(ratio, sizeof ratio, "%.1fx", theirs.ms / ours.ms);
    std::printf("%-28s %10.1f %12.1f %9s %11.0f %13.0f   %s\n", name, ours.ms, theirs.ms, ratio, ours.peak_kib / 1024.0,
        theirs.peak_kib / 1024.0, goal);
    // Shows each row as soon as its case is done, even when stdout goes to a file or pipe and is
    // fully buffered.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is no number, which max raises to one run.
    int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char folder[] = "/tmp/kl-imaging-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string page_raw = std::string(folder) + "/page.rgb", face_raw = std::string(folder) + "/face.rgb";
    // The inputs are made in a child too, so that the parent never holds a page that each fork would inherit.
    bench::in_child<Figure>([&] {
        Image page = make_page(kPageWidth, kPageHeight), face = make_face();
        FILE* f = std::fopen(page_raw.c_str(), "wb");
        std::fwrite(page.data(), 1, page.byte_size(), f);
        std::fclose(f);
        f = std::fopen(face_raw.c_str(), "wb");
        std::fwrite(face.data(), 1, face.byte_size(), f);
        std::fclose(f);
        return Figure {};
    });

    double page_mib = kPageWidth * kPageHeight * 3 / 1048576.0;
    std::printf("page %d x %d RGB (%.0f MiB), face photo %d x %d; median of %d runs; peak = the process's maximum RSS\n\n",
        kPageWidth, kPageHeight, page_mib, kFaceWidth, kFaceHeight, repeats);
    std::printf("%-28s %10s %12s %9s %11s %13s   %s\n", "operation", "ours ms", "Pillow ms", "speed-up", "ours MiB", "Pillow MiB", "goal");

    // Our child has finished before Pillow starts, so the two do not compete for the cores. Both
    // read the same file and take the same number of repeats.
    auto page_case = [&](const char* name, const char* operation, const std::function<void(const Image&)>& run, const char* goal) {
        Figure ours = bench::in_child<Figure>([&] {
            Image page = read_raw(page_raw, kPageWidth, kPageHeight);
            run(page); // warm-up: libraries, thread pool
            return Figure { bench::median_ms(repeats, [&] { run(page); }) };
        });
        report(name, ours, pillow(operation, page_raw, kPageWidth, kPageHeight, repeats), goal);
    };
    // The target is 1488 x 2105 pixels (2104.8 rounded up).
    page_case("Lanczos resize page to 30%", "resize", [](const Image& page) {
        (void)resize(page, static_cast<int>(std::lround(kPageWidth * 0.3)), static_cast<int>(std::lround(kPageHeight * 0.3)));
    }, ">= 3x Pillow");
    page_case("Gaussian blur r=2 of page", "blur", [](const Image& page) { (void)gaussian_blur(page, 2.0); }, ">= 3x Pillow");
    page_case("JPEG encode page to memory", "jpeg", [](const Image& page) {
        (void)encode_jpeg(page, { .quality = 90, .optimize = false, .subsampling = Subsampling::Chroma420 });
    }, ">= 3x Pillow");
    page_case("one-page 600-dpi PDF", "pdf", [](const Image& page) {
        (void)encode_pdf(page, { .dpi = 600, .jpeg_quality = 90, .info = { .title = "Kestrolane Secure Document", .producer = "Kestrolane V2.0.0" } });
    }, ">= 3x Pillow; peak <= 3x page");

    // One face chain is short, so it gets at least 20 runs for a steadier median: the default 5
    // becomes 20, while 50 stays 50. Pillow's call below uses the same count.
    Figure face = bench::in_child<Figure>([&] {
        Image photo = read_raw(face_raw, kFaceWidth, kFaceHeight);
        run_face_chain(photo);
        return Figure { bench::median_ms(std::max(repeats, 20), [&] { run_face_chain(photo); }) };
    });
    report("face chain on 480x540", face, pillow("face", face_raw, kFaceWidth, kFaceHeight, std::max(repeats, 20)), "<= 10 ms, >= 3x Pillow");
    std::printf("\npage itself: %.0f MiB, so the PDF peak goal is %.0f MiB\n", page_mib, 3 * page_mib);

    // rmdir removes nothing but an empty folder, so both files have to go first.
    unlink(page_raw.c_str());
    unlink(face_raw.c_str());
    rmdir(folder);
    return 0;
}
