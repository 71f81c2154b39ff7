// The manual crop studio's speed and memory on this machine, each case in a child process of its own
// (run under a display): a drag motion on a fitted A4 page, a zoom step at 400 %, the open of a 1-,
// 100- and 200-page document to its first page shown with the peak memory, the slider enhancer's
// preview redraw from its 1100-px copy, and Apply on a 12-megapixel photo as the operator waits for
// it: from the press of "✓ APPLY SETTINGS" through the worker, the 60-ms polls and the hand-off (the
// studio's result previews redrawn, the enhancer gone), then on to the final preview on the screen,
// which the studio opens 100 ms later. The full-size chain alone is timed too, to show what of the
// wait is the chain.
//
// Usage: manual_crop_bench [--preview]   (under a display; prints its goals and the core count)
#include "../tests/pdf/pdf_fixtures.hpp"
#include "bench_support.hpp"
#include "imaging/codec.hpp"
#include "imaging/image.hpp"
#include "manual_crop_studio/manual_crop_workspace.hpp"
#include "manual_crop_studio/photo_enhancer_window.hpp"
#include "manual_crop_studio/slider_enhancement.hpp"
#include "platform/memory.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "util/worker_pool.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figure {
    double median_ms = -1;
    double worst_ms = -1;
    double cpu_median_ms = -1; // CPU time of every thread, where a case measures it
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

// The toplevels and buttons the operator sees, found as a test finds them: by their titles and texts.
std::vector<std::string> children(const std::string& path)
{
    std::istringstream words(tk::call_text({ "winfo", "children", path }));
    std::vector<std::string> found;
    for (std::string word; words >> word;)
        found.push_back(word);
    return found;
}

std::string toplevel_titled(const std::string& title, const std::string& under = ".")
{
    for (const std::string& child : children(under)) {
        if (tk::call_text({ "winfo", "class", child }) == "Toplevel" && tk::call_text({ "wm", "title", child }) == title)
            return child;
        if (std::string found = toplevel_titled(title, child); !found.empty())
            return found;
    }
    return {};
}

std::string button_with_text(const std::string& under, const std::string& text)
{
    for (const std::string& child : children(under)) {
        if (tk::call_text({ "winfo", "class", child }) == "Button" && tk::call_text({ child, "cget", "-text" }) == text)
            return child;
        if (std::string found = button_with_text(child, text); !found.empty())
            return found;
    }
    return {};
}

bool exists(const std::string& path) { return !path.empty() && tk::call_int({ "winfo", "exists", path }) == 1; }
bool viewable(const std::string& path) { return exists(path) && tk::call_int({ "winfo", "viewable", path }) == 1; }

// Runs the event loop as the program does, until `done` holds or `limit_ms` passed; false then.
template <class Condition>
bool pump_until(Condition done, double limit_ms = 10000)
{
    const auto start = Clock::now();
    while (!done()) {
        if (ms_since(start) > limit_ms)
            return false;
        tk::update();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A crop dragged over `box` of the page with the toolkit's mouse events; the next-step dialog it
// opens is closed unanswered.
void drag_crop(manual_crop::ManualCropWorkspace* studio, manual_crop::CropMode mode, imaging::Box box)
{
    studio->set_mode(mode);
    const auto view = studio->mapping();
    const std::string canvas = studio->canvas().path();
    auto at = [&](const char* event, int x, int y) {
        tk::call({ "event", "generate", canvas, event, "-x", static_cast<int>(view.origin_x + x * view.zoom),
            "-y", static_cast<int>(view.origin_y + y * view.zoom) });
    };
    at("<ButtonPress-1>", box.left, box.top);
    at("<B1-Motion>", (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    at("<B1-Motion>", box.right, box.bottom);
    at("<ButtonRelease-1>", box.right, box.bottom);
    pump_until([] { return exists(toplevel_titled("Workflow Options")); }, 2000);
    if (std::string dialog = toplevel_titled("Workflow Options"); !dialog.empty())
        tk::call({ "destroy", dialog });
    tk::update();
}

struct ApplyFigure {
    double handed_back_ms = -1;   // press → result handed back and the enhancer gone (median)
    double handed_back_worst = -1;
    double final_shown_ms = -1;   // press → final preview on the screen (median)
    double chain_ms = -1;         // the full-size chain alone, on this thread (median)
    int runs = 0;
    long peak_kib = 0;
};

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
    platform::return_large_blocks_to_system(); // as the program's start-up does: large blocks come fresh from the system
    std::printf("manual_crop_bench: %d cores, %d worker threads; medians of repeated runs\n\n", static_cast<int>(std::thread::hardware_concurrency()),
        util::worker_count());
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
        std::vector<double> times, cpu;
        for (int i = 0; i < 20; ++i) {
            const auto start = Clock::now();
            const double cpu_start = bench::process_cpu_ms();
            enhancer->refresh();
            tk::update_idletasks();
            cpu.push_back(bench::process_cpu_ms() - cpu_start);
            times.push_back(ms_since(start));
        }
        Figure figure = summary(times);
        figure.cpu_median_ms = bench::median(cpu);
        figure.resamples = enhancer->refresh_count() - before;
        return figure;
    });
    std::printf("%-58s %d\n", "  preview redraws done of 20", preview.resamples);
    print("enhancer preview redraw (1100 x 825 copy, Auto factors)", preview, "worst of 20 <= 25 ms");
    std::printf("%-58s median %7.2f ms\n", "  its CPU time, every thread (X server's apart)", preview.cpu_median_ms);

    if (!preview_only) {
        const std::string photo_file = (dir / "photo.png").string();
        ApplyFigure apply = bench::in_child<ApplyFigure>([&] {
            ApplyFigure figure;
            const imaging::Image photo = picture(4000, 3000);
            std::vector<double> chain;
            for (int i = 0; i < 5; ++i) {
                const auto start = Clock::now();
                if (!manual_crop::enhance_photo(photo, manual_crop::AUTO_SETTINGS))
                    return figure;
                chain.push_back(ms_since(start));
            }
            figure.chain_ms = bench::median(chain);
            if (!imaging::save_png(photo, photo_file, { .compression = 1 }).ok())
                return figure;
            auto* studio = studio_with(photo_file);
            if (!studio)
                return figure;
            // Front and back from the photo's halves, as the operator crops them first; the photo is
            // the whole 12 MP page.
            drag_crop(studio, manual_crop::CropMode::Front, { 40, 40, 1960, 2960 });
            drag_crop(studio, manual_crop::CropMode::Back, { 2040, 40, 3960, 2960 });
            drag_crop(studio, manual_crop::CropMode::Photo, { 1, 1, 3999, 2999 });
            std::vector<double> handed, shown;
            for (int run = 0; run < 7; ++run) {
                studio->enhance();
                std::string enhancer;
                if (!pump_until([&] { return viewable(enhancer = toplevel_titled("Photo Studio - Enhancer")); }))
                    return figure;
                tk::call({ button_with_text(enhancer, "✨ AUTO ENHANCE"), "invoke" });
                pump_until([] { return false; }, 150); // the preview settles, as the operator looks at it
                const std::string apply_button = button_with_text(enhancer, "✓ APPLY SETTINGS");
                const auto start = Clock::now();
                tk::call({ apply_button, "invoke" });
                if (!pump_until([&] { return !exists(enhancer); }))
                    return figure;
                handed.push_back(ms_since(start));
                std::string preview;
                if (!pump_until([&] { return viewable(preview = toplevel_titled("Kestrolane — Final Print Preview")); }))
                    return figure;
                shown.push_back(ms_since(start));
                tk::call({ "destroy", preview });
                studio->forget_final_window();
                tk::update();
            }
            figure.runs = static_cast<int>(handed.size());
            figure.handed_back_ms = bench::median(handed);
            figure.handed_back_worst = *std::max_element(handed.begin(), handed.end());
            figure.final_shown_ms = bench::median(shown);
            return figure;
        });
        std::printf("%-58s median %7.2f ms  worst %7.2f ms  (goal <= 150 ms)\n", "Apply on 12 MP: press -> result handed back", apply.handed_back_ms,
            apply.handed_back_worst);
        std::printf("%-58s median %7.2f ms  (100 ms of it the studio's own delay)\n", "  press -> final preview on the screen", apply.final_shown_ms);
        std::printf("%-58s median %7.2f ms  (%d Apply runs)\n", "  of which the full-size chain alone (on one call)", apply.chain_ms, apply.runs);
    }
    return 0;
}
