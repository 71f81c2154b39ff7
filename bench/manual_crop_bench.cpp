// The manual crop studio's speed and memory on this machine, each case in a child process of its own
// (run under a display): a drag motion on a fitted A4 page, a zoom step at 400 %, the open of a 1-,
// 100- and 200-page document to its first page shown with the peak memory, the slider enhancer's preview redraw from its 1100-px copy, and
// the full-size chain of a 12-megapixel photo as Apply runs it on its worker.
#include "../tests/pdf/pdf_fixtures.hpp"
#include "bench_support.hpp"
#include "imaging/codec.hpp"
#include "imaging/image.hpp"
#include "manual_crop_studio/manual_crop_workspace.hpp"
#include "manual_crop_studio/photo_enhancer_window.hpp"
#include "manual_crop_studio/slider_enhancement.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figure {
    double median_ms = -1;
    double worst_ms = -1;
    int resamples = 0;
    long peak_kib = 0;
};

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

Figure summary(std::vector<double> times)
{
    Figure figure;
    if (times.empty())
        return figure;
    std::sort(times.begin(), times.end());
    figure.median_ms = times[times.size() / 2];
    figure.worst_ms = times.back();
    return figure;
}

// A photo-like picture, so the filters meet real variation.
imaging::Image picture(int width, int height)
{
    imaging::Image image(width, height, imaging::Mode::RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.013) * std::cos(y * 0.007));
            p[1] = static_cast<std::uint8_t>((x * 7 + y * 3) % 251);
            p[2] = static_cast<std::uint8_t>(255 * y / height);
        }
    return image;
}

pdf_fixtures::Page a4_page()
{
    pdf_fixtures::Page page;
    page.media_box = { 0, 0, 595.2756, 841.8898 };
    page.fills.push_back({ { 40, 80, 555, 380 }, 0.95, 0.93, 0.85 });
    for (int row = 0; row < 30; ++row)
        page.fills.push_back({ { 200, 100.0 + row * 9, 540, 104.0 + row * 9 }, 0.1, 0.1, 0.1 });
    return page;
}

// A shown window standing in for the main window: a transient window over a withdrawn one is not shown.
tk::Widget main_window()
{
    if (!tk::initialize().ok())
        return {};
    tk::call({ "wm", "withdraw", "." });
    tk::Toplevel host(tk::root());
    host.geometry("1200x700+0+0");
    tk::update();
    return host;
}

// The studio on the screen with the PDF at `path` loaded and fitted; nothing loaded for an empty path.
manual_crop::ManualCropWorkspace* studio_with(const std::string& path)
{
    tk::Widget host = main_window();
    if (host.empty())
        return nullptr;
    auto* studio = tk::open_window<manual_crop::ManualCropWorkspace>(host, nullptr);
    for (int i = 0; i < 20; ++i)
        tk::update();
    if (path.empty())
        return studio;
    studio->load(path);
    tk::update();
    studio->fit();
    tk::update();
    return studio;
}

std::string write_pdf(const pdf_fixtures::TempDir& dir, int pages)
{
    std::vector<pdf_fixtures::Page> list(static_cast<std::size_t>(pages), a4_page());
    const auto path = dir / ("doc" + std::to_string(pages) + ".pdf");
    pdf_fixtures::write_file(path, pdf_fixtures::build_pdf(list));
    return path.string();
}

void print(const char* what, const Figure& figure, const char* goal)
{
    std::printf("%-58s median %7.2f ms  worst %7.2f ms  (goal %s)\n", what, figure.median_ms, figure.worst_ms, goal);
}

} // namespace

int main(int argc, char** argv)
{
    // "--preview" measures the enhancer's redraw alone, short enough to run under callgrind.
    const bool preview_only = argc > 1 && std::string_view(argv[1]) == "--preview";
    if (!std::getenv("DISPLAY")) {
        std::puts("manual_crop_bench: needs a display (DISPLAY)");
        return 0;
    }
    pdf_fixtures::TempDir dir;
    const std::string one_page = write_pdf(dir, 1);

    if (!preview_only) {
        Figure drag = bench::in_child<Figure>([&] {
            auto* studio = studio_with(one_page);
            if (!studio)
                return Figure {};
            const auto view = studio->mapping();
            const std::string canvas = studio->canvas().path();
            tk::call({ "event", "generate", canvas, "<ButtonPress-1>", "-x", view.origin_x + 10, "-y", view.origin_y + 10 });
            const int before = studio->resample_count();
            std::vector<double> times;
            for (int step = 0; step < 300; ++step) {
                const auto start = Clock::now();
                tk::call({ "event", "generate", canvas, "<B1-Motion>", "-x", view.origin_x + 20 + step, "-y", view.origin_y + 20 + step });
                tk::update_idletasks();
                times.push_back(ms_since(start));
            }
            Figure figure = summary(times);
            figure.resamples = studio->resample_count() - before;
            return figure;
        });
        print("drag motion on a fitted 2475 x 3500 page (canvas about 650 x 500)", drag, "<= 5 ms");
        std::printf("%-58s %d\n", "  page resamples during 300 motions", drag.resamples);

        Figure zoom = bench::in_child<Figure>([&] {
            auto* studio = studio_with(one_page);
            if (!studio)
                return Figure {};
            std::vector<double> times;
            for (int step = 0; step < 20; ++step) {
                studio->setzoom(4.0 / 1.18);
                tk::update_idletasks();
                const auto start = Clock::now();
                studio->setzoom(4.0); // "+" into 400 %
                tk::update_idletasks();
                times.push_back(ms_since(start));
            }
            return summary(times);
        });
        print("zoom step into 400 % on a 2475 x 3500 page", zoom, "<= 60 ms");

        // A page is drawn when it is shown: the open of a long document waits for its first page only,
        // and holds as much memory. Each file is written by a child, so that the parent's heap,
        // inherited by every measured child, stays small.
        std::printf("open a PDF -> first page shown (goal <= 300 ms, peak <= 200 MB, flat in the page count; %u cores)\n",
            std::thread::hardware_concurrency());
        for (int count : { 1, 100, 200 }) {
            const std::string path = (dir / ("doc" + std::to_string(count) + ".pdf")).string();
            bench::in_child<Figure>([&] {
                write_pdf(dir, count);
                return Figure {};
            });
            std::vector<double> times;
            Figure memory;
            for (int run = 0; run < 5; ++run) {
                memory = bench::in_child<Figure>([&] {
                    auto* studio = studio_with("");
                    if (!studio)
                        return Figure {};
                    const auto start = Clock::now();
                    studio->load(path);
                    tk::update_idletasks();
                    Figure figure;
                    figure.median_ms = ms_since(start);
                    figure.resamples = studio->session().page_count();
                    return figure;
                });
                times.push_back(memory.median_ms);
            }
            std::printf("%-58s %7.0f ms, %7.1f MB peak, %d pages\n", ("  window with a " + std::to_string(count) + "-page A4 document").c_str(),
                bench::median(times), memory.peak_kib / 1024.0, memory.resamples);
        }
    }

    Figure preview = bench::in_child<Figure>([&] {
        tk::Widget host = main_window();
        if (host.empty())
            return Figure {};
        auto* enhancer = tk::open_window<manual_crop::PhotoEnhancer>(host, picture(4000, 3000), [](imaging::Image) {});
        for (int i = 0; i < 20; ++i)
            tk::update();
        enhancer->auto_enhance();
        const int before = enhancer->refresh_count();
        std::vector<double> times;
        for (int i = 0; i < 20; ++i) {
            const auto start = Clock::now();
            enhancer->refresh();
            tk::update_idletasks();
            times.push_back(ms_since(start));
        }
        Figure figure = summary(times);
        figure.resamples = enhancer->refresh_count() - before;
        return figure;
    });
    std::printf("%-58s %d\n", "  preview redraws done of 20", preview.resamples);
    print("enhancer preview redraw (1100 x 825 copy, Auto factors)", preview, "<= 30 ms");

    if (!preview_only) {
        Figure apply = bench::in_child<Figure>([&] {
            const imaging::Image photo = picture(4000, 3000);
            std::vector<double> times;
            for (int i = 0; i < 7; ++i) {
                const auto start = Clock::now();
                auto result = manual_crop::enhance_photo(photo, manual_crop::AUTO_SETTINGS);
                times.push_back(ms_since(start));
                if (!result)
                    return Figure {};
            }
            return summary(times);
        });
        print("full-size Apply chain, 4000 x 3000 (12 MP)", apply, "<= 400 ms");
    }
    return 0;
}
