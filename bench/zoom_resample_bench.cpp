// The zoom views' resampling alone, as the windows ask for it (tk::ZoomView draws the canvas part
// of the page at each zoom through imaging::resize_region), in CPU time: the user and system time of
// the whole process (every worker thread) per drawing, which a loaded machine changes far less than
// the wall time it also prints.
//   document resizer: the 14138 x 20000 working image of the largest exact resize, FIT on its canvas
//     and "+" x 30 (x 1.15 a press); an A4 page (1488 x 2105) from 30 % to 100 % and at 348 / 400 %;
//   manual crop studio: a 12 MP photo (4000 x 3000) from its fit up by ten "+" steps.
// Usage: zoom_resample_bench [repeats]
#include "bench_support.hpp"

#include "imaging/geometry.hpp"
#include "tk/zoom_view.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr imaging::Size DOC_CANVAS { 1248, 391 };  // the document resizer's canvas, as doc_resize_view_bench finds it
constexpr imaging::Size CROP_CANVAS { 900, 560 };  // the manual crop studio's

// Dark text lines on a light page, as a scanned or rendered document.
imaging::Image document(int width, int height)
{
    imaging::Image page(width, height, imaging::Mode::RGB);
    const int line = std::max(4, height / 53);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = page.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const bool ink = (y % line) < line / 3 && x > width / 12 && x < width - width / 12 && ((x / 9 + y / line) % 7) != 0
                && ((x * 7 + y * 3) % 11) < 8;
            p[0] = ink ? 20 : 250;
            p[1] = ink ? 24 : 251;
            p[2] = ink ? 40 : 248;
        }
    }
    return page;
}

// A photo: smooth light with noise.
imaging::Image photo(int width, int height)
{
    imaging::Image image(width, height, imaging::Mode::RGB);
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = image.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(std::clamp(60 + (x * 150 / width) + (y * 40 / height) - 25 * c + noise, 0, 255));
        }
    }
    return image;
}

double cpu_ms()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double wall_ms()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Figures {
    double cpu = -1, wall = -1; // medians over the repeats of the whole sequence, ms
    int drawings = 0;
    long peak_kib = 0;
};

// Each zoom of `zooms` drawn as the view draws it, `repeats` times over; the medians of the sums.
Figures run_sequence(const imaging::Image& image, imaging::Size canvas, const std::vector<double>& zooms, int repeats)
{
    Figures figures;
    std::vector<double> cpu, wall;
    for (int r = 0; r < repeats; ++r) {
        const double cpu_start = cpu_ms(), wall_start = wall_ms();
        for (double zoom : zooms) {
            const tk::ViewGeometry geometry = tk::view_geometry({ image.width(), image.height() }, zoom, canvas, tk::centred_origin);
            if (geometry.visible.width() == 0)
                continue;
            if (!imaging::resize_region(image, geometry.display, geometry.visible).ok())
                return {};
        }
        cpu.push_back(cpu_ms() - cpu_start);
        wall.push_back(wall_ms() - wall_start);
    }
    figures.cpu = bench::median(cpu);
    figures.wall = bench::median(wall);
    figures.drawings = static_cast<int>(zooms.size());
    return figures;
}

std::vector<double> steps_from(double first, double factor, int count)
{
    std::vector<double> zooms;
    for (double zoom = first; static_cast<int>(zooms.size()) < count; zoom *= factor)
        zooms.push_back(zoom);
    return zooms;
}

void print(const char* name, const Figures& f)
{
    if (f.cpu < 0) {
        std::printf("%-52s failed\n", name);
        return;
    }
    std::printf("%-52s %4d %9.1f %9.1f %9.1f %9.1f\n", name, f.drawings, f.cpu, f.cpu / f.drawings, f.wall, f.wall / f.drawings);
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("zoom views' resampling, CPU time of every thread (user + system); %d cores, median of %d runs\n\n", bench::available_cores(),
        repeats);
    std::printf("%-52s %4s %9s %9s %9s %9s\n", "sequence", "n", "cpu ms", "cpu/draw", "wall ms", "wall/draw");

    const Figures large = bench::in_child<Figures>([&] {
        const imaging::Image image = document(14138, 20000);
        const double fit = std::min(static_cast<double>(DOC_CANVAS.width) / image.width(), static_cast<double>(DOC_CANVAS.height) / image.height());
        return run_sequence(image, DOC_CANVAS, steps_from(fit, 1.15, 31), repeats);
    });
    print("14138 x 20000 page: FIT, then \"+\" x 30", large);

    const imaging::Image a4 = document(1488, 2105);
    print("A4 page: 30 % to 100 %", bench::in_child<Figures>([&] { return run_sequence(a4, DOC_CANVAS, steps_from(0.3, 1.15, 9), repeats); }));
    print("A4 page: 348 % and 400 %", bench::in_child<Figures>([&] { return run_sequence(a4, DOC_CANVAS, { 3.48, 4.0 }, repeats); }));

    print("12 MP photo: fit, then \"+\" x 10", bench::in_child<Figures>([&] {
        const imaging::Image image = photo(4000, 3000);
        const double fit = std::min(static_cast<double>(CROP_CANVAS.width) / image.width(), static_cast<double>(CROP_CANVAS.height) / image.height());
        return run_sequence(image, CROP_CANVAS, steps_from(fit, 1.15, 11), repeats);
    }));
    return 0;
}
