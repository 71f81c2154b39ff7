// The document resizer's view, driven through its real window on the display in $DISPLAY:
//   A4 page (1488 x 2105, a page at the resizer's scale 2.5) at 400 %:
//     zoom step:   one "+" or "−" press between 348 % and 400 %, until the canvas is drawn;
//     drag motion: one pointer motion of a crop drag, until the canvas is drawn;
//     peak memory of the process that holds the window;
//   the same page made 14138 x 20000 by the exact resize (the largest the dialog allows, 848 MB), then
//   "FIT" and "+" x 30: each step's time, and the process's peak memory over the zoom steps beside the
//   working image's own size.
// Each case runs in a process of its own, so its peak is its own.
// Usage: doc_resize_view_bench [repeats]
#include "bench_support.hpp"

#include "doc_resize_studio/doc_resize_workspace.hpp"
#include "imaging/codec.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int A4_WIDTH = 1488;
constexpr int A4_HEIGHT = 2105;
constexpr int LARGE_WIDTH = 14138; // the exact resize keeps the ratio: 20000 rows
constexpr int PLUS_PRESSES = 30;

// Answers every message box with OK; the document is loaded by path, so no file dialog opens.
class BenchDialogs final : public tk::Dialogs {
public:
    bool message(tk::MessageKind, const std::string&, const std::string&, const tk::Widget&) override { return true; }
    std::optional<std::string> open_file(const tk::FileDialogOptions&, const tk::Widget&) override { return std::nullopt; }
    std::optional<std::string> save_file(const tk::FileDialogOptions&, const tk::Widget&) override { return std::nullopt; }
};

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double largest(const std::vector<double>& values) { return values.empty() ? -1 : *std::max_element(values.begin(), values.end()); }

// A page of dark text lines on white, so the resampler meets edges as on a scanned document.
imaging::Image document_page()
{
    imaging::Image page(A4_WIDTH, A4_HEIGHT, imaging::Mode::RGB);
    for (int y = 0; y < A4_HEIGHT; ++y)
        for (int x = 0; x < A4_WIDTH; ++x) {
            const bool ink = (y % 40) < 14 && x > 120 && x < A4_WIDTH - 120 && ((x / 9 + y / 40) % 7) != 0 && ((x * 7 + y * 3) % 11) < 8;
            std::uint8_t* p = page.pixel(x, y);
            p[0] = ink ? 20 : 250;
            p[1] = ink ? 24 : 251;
            p[2] = ink ? 40 : 248;
        }
    return page;
}

tk::Widget find_by(const tk::Widget& top, const std::function<bool(const tk::Widget&)>& match)
{
    for (const tk::Widget& child : top.children()) {
        if (match(child))
            return child;
        if (tk::Widget found = find_by(child, match); !found.empty())
            return found;
    }
    return {};
}

tk::Widget find_text(const tk::Widget& top, std::string_view text)
{
    return find_by(top, [text](const tk::Widget& widget) {
        auto label = tk::try_call({ widget.path(), "cget", "-text" });
        return label.ok() && *label == text;
    });
}

void invoke(const tk::Widget& top, std::string_view text)
{
    tk::Widget button = find_text(top, text);
    if (button.empty()) {
        std::fprintf(stderr, "no button \"%.*s\"\n", static_cast<int>(text.size()), text.data());
        std::exit(1);
    }
    button.call({ "invoke" });
}

// The press and what the screen then shows: the canvas redrawn.
double timed_press(const tk::Widget& top, std::string_view text)
{
    const auto start = std::chrono::steady_clock::now();
    invoke(top, text);
    tk::update_idletasks();
    return since(start);
}

// The process's peak resident memory since the last reset, in KiB (VmHWM).
long peak_kib_now()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Starts the peak anew from what the process holds now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

doc_resize::DocumentResizeStudio* open_resizer(const std::string& page_path)
{
    if (!tk::initialize("doc-resize-view-bench").ok())
        return nullptr;
    tk::set_dialogs(std::make_unique<BenchDialogs>());
    // The resizer is transient for its parent, and a transient of a withdrawn window is never shown:
    // the root stays on the screen, small, as under the real main window.
    tk::call({ "wm", "geometry", ".", "1x1+0+0" });
    auto* studio = tk::open_window<doc_resize::DocumentResizeStudio>(tk::root());
    for (int i = 0; i < 50 && !studio->canvas().is_viewable(); ++i)
        tk::update();
    tk::update();
    studio->load_file(page_path);
    tk::update();
    return studio->session().working() ? studio : nullptr;
}

struct A4Figures {
    double zoom_median = -1, zoom_max = -1;
    double motion_median = -1, motion_max = -1;
    int resamples_in_drag = -1;
    int canvas_width = 0, canvas_height = 0;
    long peak_kib = 0;
};

A4Figures a4_at_400(const std::string& page_path, int repeats)
{
    A4Figures figures;
    auto* studio = open_resizer(page_path);
    if (!studio)
        return figures;
    const tk::Toplevel& win = studio->window();
    while (studio->zoom() < 4.0)
        invoke(win, "+");
    tk::update();
    std::vector<double> steps;
    for (int i = 0; i < repeats; ++i) {
        steps.push_back(timed_press(win, "−"));
        steps.push_back(timed_press(win, "+"));
    }
    figures.zoom_median = bench::median(steps);
    figures.zoom_max = largest(steps);

    invoke(win, "✂\nCROP");
    const tk::Canvas& canvas = studio->canvas();
    figures.canvas_width = canvas.width();
    figures.canvas_height = canvas.height();
    tk::call({ "event", "generate", canvas.path(), "<ButtonPress-1>", "-x", 30, "-y", 30 });
    tk::update_idletasks();
    const int before = studio->view().resample_count();
    std::vector<double> motions;
    for (int i = 0; i < 20 * repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        tk::call({ "event", "generate", canvas.path(), "<B1-Motion>", "-x", 60 + (i * 13) % 700, "-y", 50 + (i * 7) % 300 });
        tk::update_idletasks();
        motions.push_back(since(start));
    }
    figures.resamples_in_drag = studio->view().resample_count() - before;
    figures.motion_median = bench::median(motions);
    figures.motion_max = largest(motions);
    return figures;
}

struct LargeFigures {
    double resize_ms = -1;
    double fit_ms = -1;
    double step_median = -1, step_max = -1;
    double last_zoom = 0;
    double steps[PLUS_PRESSES] = {};
    int width = 0, height = 0;
    long zoom_peak_kib = 0; // peak over FIT and the "+" presses, the working image included
    long peak_kib = 0;      // the whole process, the resize included
};

LargeFigures large_image_zoomed(const std::string& page_path)
{
    LargeFigures figures;
    auto* studio = open_resizer(page_path);
    if (!studio)
        return figures;
    const tk::Toplevel& win = studio->window();
    invoke(win, "↔\nRESIZE");
    tk::update();
    tk::Widget dialog = find_text(tk::root(), "RESIZE DOCUMENT").toplevel();
    tk::Widget width_entry = find_by(dialog, [](const tk::Widget& widget) { return widget.widget_class() == "TEntry"; });
    width_entry.call({ "delete", "0", "end" });
    width_entry.call({ "insert", "0", std::to_string(LARGE_WIDTH) });
    auto start = std::chrono::steady_clock::now();
    invoke(dialog, "✓ APPLY");
    tk::update_idletasks();
    figures.resize_ms = since(start);
    const imaging::Image* working = studio->session().working();
    if (!working)
        return figures;
    figures.width = working->width();
    figures.height = working->height();

    reset_peak();
    figures.fit_ms = timed_press(win, "FIT");
    std::vector<double> steps;
    for (int i = 0; i < PLUS_PRESSES; ++i)
        steps.push_back(timed_press(win, "+"));
    figures.zoom_peak_kib = peak_kib_now();
    figures.step_median = bench::median(steps);
    figures.step_max = largest(steps);
    std::copy(steps.begin(), steps.end(), figures.steps);
    figures.last_zoom = studio->zoom();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "doc_resize_view_bench needs DISPLAY (tests/support/test-services start gives one)\n");
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kl_doc_view_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string page_path = (folder / "a4_page.png").string();
    // Written by a child of its own: the imaging library starts threads, and a process that forks after
    // that cannot use them in the child.
    struct Written {
        bool ok = false;
        long peak_kib = 0;
    };
    if (!bench::in_child<Written>([&] { return Written { imaging::save_png(document_page(), page_path).ok() }; }).ok) {
        std::fprintf(stderr, "cannot write the page\n");
        return 1;
    }

    const A4Figures a4 = bench::in_child<A4Figures>([&] { return a4_at_400(page_path, repeats); });
    const LargeFigures large = bench::in_child<LargeFigures>([&] { return large_image_zoomed(page_path); });
    std::filesystem::remove_all(folder);
    if (a4.zoom_median < 0 || large.step_median < 0) {
        std::fprintf(stderr, "a case failed to run\n");
        return 1;
    }

    std::printf("document resizer view, A4 page %d x %d at 400 %% on a %d x %d canvas\n\n", A4_WIDTH, A4_HEIGHT, a4.canvas_width, a4.canvas_height);
    std::printf("%-58s %10s %10s   %s\n", "case", "median", "max", "goal");
    std::printf("%-58s %7.1f ms %7.1f ms   %s\n", "zoom step 348 % <-> 400 %", a4.zoom_median, a4.zoom_max, "<= 60 ms");
    std::printf("%-58s %7.2f ms %7.2f ms   %s\n", "crop-drag motion", a4.motion_median, a4.motion_max, "<= 5 ms");
    std::printf("%-58s %10d\n", "resamples during the drag", a4.resamples_in_drag);
    std::printf("%-58s %7.0f MiB %21s\n", "peak memory of the process with the window", a4.peak_kib / 1024.0, "<= 250 MB");

    const double image_mib = double(large.width) * large.height * 3 / (1024.0 * 1024.0);
    std::printf("\nworking image %d x %d (%.0f MiB) after the exact resize (%.0f ms), FIT, then \"+\" x %d (to %.0f %%)\n\n",
        large.width, large.height, image_mib, large.resize_ms, PLUS_PRESSES, large.last_zoom * 100);
    std::printf("%-58s %7.1f ms\n", "FIT", large.fit_ms);
    std::printf("%-58s %7.1f ms %7.1f ms   %s\n", "\"+\" step", large.step_median, large.step_max, "<= 100 ms");
    std::printf("each step, ms:");
    for (double step : large.steps)
        std::printf(" %.0f", step);
    std::printf("\n");
    std::printf("%-58s %7.0f MiB   image + %.0f MiB (goal image + <= 250 MB)\n", "peak memory over FIT and the steps", large.zoom_peak_kib / 1024.0,
        large.zoom_peak_kib / 1024.0 - image_mib);
    std::printf("%-58s %7.0f MiB\n", "peak memory of the process, the resize included", large.peak_kib / 1024.0);
    return 0;
}
