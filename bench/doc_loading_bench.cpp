// The document resizer's open of a long PDF as the operator waits for it: from the load to the first
// page drawn on the window's canvas, and the process's peak memory, for documents of 1, 100 and 200
// A4 pages, each page its own text and photo (or a whole-page scan). A page is rendered when it is
// chosen, so both figures should stay flat in the page count; "after paging" chooses the next 30
// pages one by one and reports the peak again. Each run is a process of its own, so its peak is its
// own; the time is the median of 5 runs.
// Usage: doc_loading_bench        (needs a display: DISPLAY)
// Goal: first page shown <= 300 ms and peak <= 200 MB for 100 pages, flat in the page count.
#include "../tests/pdf/pdf_fixtures.hpp"
#include "bench_support.hpp"
#include "doc_resize_studio/doc_resize_workspace.hpp"
#include "platform/memory.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figure {
    double ms = -1;
    long peak_kib = 0;
    int pages = -1;
};

// A photo-like picture of `width` × `height`, different for each `seed`.
pdf_fixtures::Picture picture(pdf_fixtures::Box box, int width, int height, int seed)
{
    pdf_fixtures::Picture shot { box, width, height, {} };
    shot.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + seed * 7) * 0.05) * std::cos(y * 0.03));
            p[1] = static_cast<std::uint8_t>((x * 3 + y * 5 + seed * 11) % 251);
            p[2] = static_cast<std::uint8_t>(255 * y / height);
        }
    return shot;
}

enum class Kind { TextAndPhoto, Scan };

std::string write_pdf(const pdf_fixtures::TempDir& dir, int count, Kind kind)
{
    std::vector<pdf_fixtures::Page> pages;
    for (int i = 0; i < count; ++i) {
        pdf_fixtures::Page page;
        page.media_box = { 0, 0, 595.2756, 841.8898 };
        if (kind == Kind::Scan) {
            page.pictures.push_back(picture(page.media_box, 1240, 1754, i)); // an A4 sheet scanned at 150 dpi
        } else {
            page.fills.push_back({ { 40, 480, 555, 800 }, 0.95, 0.93, 0.85 });
            page.pictures.push_back(picture({ 60, 560, 200, 740 }, 280, 360, i));
            for (int row = 0; row < 40; ++row)
                page.extra_content += "BT /F1 10 Tf 60 " + std::to_string(440 - row * 10) + " Td (Page " + std::to_string(i + 1)
                    + ": line " + std::to_string(row + 1) + " of the citizen's document text) Tj ET\n";
        }
        pages.push_back(std::move(page));
    }
    const auto path = dir / ((kind == Kind::Scan ? "scan-" : "doc-") + std::to_string(count) + ".pdf");
    pdf_fixtures::write_file(path, pdf_fixtures::build_pdf(pages));
    return path.string();
}

// The resizer on the screen, over a shown host window.
doc_resize::DocumentResizeStudio* open_resizer()
{
    if (!tk::initialize().ok())
        return nullptr;
    tk::call({ "wm", "withdraw", "." });
    tk::Toplevel host(tk::root());
    host.geometry("1200x700+0+0");
    auto* studio = tk::open_window<doc_resize::DocumentResizeStudio>(host);
    for (int i = 0; i < 30; ++i) {
        tk::update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return studio;
}

// One run: the load until its first page is drawn; with `paging`, then the next 30 pages chosen.
Figure run(const std::string& path, bool paging)
{
    return bench::in_child<Figure>([&]() -> Figure {
        platform::return_large_blocks_to_system(); // as the program's start-up does
        auto* studio = open_resizer();
        if (!studio)
            return {};
        const auto start = Clock::now();
        studio->load_file(path);
        tk::update_idletasks();
        Figure figure { std::chrono::duration<double, std::milli>(Clock::now() - start).count(), 0, studio->session().page_count() };
        if (paging)
            for (int page = 1; page <= 30 && page < studio->session().page_count(); ++page) {
                studio->page_combo().set_current(page);
                studio->page_changed();
                tk::update_idletasks();
            }
        return figure;
    });
}

} // namespace

int main()
{
    if (!std::getenv("DISPLAY")) {
        std::puts("doc_loading_bench: needs a display (DISPLAY)");
        return 0;
    }
    std::printf("document resizer: open a PDF -> first page shown; goal <= 300 ms, peak <= 200 MB, flat in the page count\n");
    std::printf("cores: %u; A4 pages at scale 2.5 (1488 x 2105 px, 9.4 MB each as RGB)\n", std::thread::hardware_concurrency());
    std::printf("%-34s %8s %8s %10s %18s\n", "document", "pages", "ms", "peak MiB", "peak after paging");
    pdf_fixtures::TempDir dir;
    for (Kind kind : { Kind::TextAndPhoto, Kind::Scan })
        for (int count : { 1, 100, 200 }) {
            // Written by a child: the parent's heap, inherited by every measured child, stays small.
            const std::string path = (dir / ((kind == Kind::Scan ? "scan-" : "doc-") + std::to_string(count) + ".pdf")).string();
            bench::in_child<Figure>([&] {
                write_pdf(dir, count, kind);
                return Figure {};
            });
            std::vector<double> times;
            Figure last;
            for (int i = 0; i < 5; ++i) {
                last = run(path, false);
                times.push_back(last.ms);
            }
            const Figure paged = run(path, true);
            std::printf("%-34s %8d %8.0f %10.0f %18.0f\n", kind == Kind::Scan ? "whole-page scans (150 dpi)" : "text and a photo on each page",
                last.pages, bench::median(times), last.peak_kib / 1024.0, paged.peak_kib / 1024.0);
        }
    return 0;
}
