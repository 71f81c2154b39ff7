// Times "🖨️ PRINT NOW" on the A4 card sheet as the operator meets it: the sheet opened and shown,
// then, a moment later, the press, timed until the job is handed over (the PDF saved, or the
// document accepted by the file-device queue of the test print server). 1 and 5 card pairs, beside
// Pillow composing the same page and saving it as PDF; the five-pair save also on 4 and 2 cores
// (the process confined to them as taskset does), since a counter PC may have no more. Every case
// runs in a process of its own, so each peak memory figure is that case's whole process, the sheet
// included. "compose" is the page alone, measured in a process of its own. "CPU" is the process's CPU
// time over the press (every thread, user and system; the median of the presses): on a machine that
// others load, the wall clock also counts the waits for a core, and on 2 cores the press can take no
// less than half of it.
//
// Needs DISPLAY (the sheet is a real window); the queue cases also need CUPS_SERVER and
// KL_CUPS_FILE_QUEUE (tests/support/test-services start gives all three).
// Usage: print_page_bench [repeats]   (at least 5 for the goals' medians)
#include "bench_support.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pixel_maps.hpp"
#include "platform/memory.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/config_reader.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kestrolane;

namespace {

constexpr int kCardWidth = 1012, kCardHeight = 638; // a card side as the workspaces cut it
// How long the bench looks at the sheet before pressing: less than any operator takes.
constexpr int OPERATOR_LOOK_MS = 400;

// A card side: a colour gradient with noise, dark "text" bars, and on the front a blue band along
// the bottom, which marks a rounded card.
imaging::Image make_card(bool front)
{
    imaging::Image card(kCardWidth, kCardHeight, imaging::Mode::RGB);
    std::uint32_t seed = front ? 99 : 7;
    for (int y = 0; y < kCardHeight; ++y)
        for (int x = 0; x < kCardWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int n = static_cast<int>(seed >> 28);
            std::uint8_t* p = card.pixel(x, y);
            bool band = front && y >= kCardHeight - 60;
            p[0] = static_cast<std::uint8_t>(band ? 30 + n : 230 - x / 10 + n);
            p[1] = static_cast<std::uint8_t>(band ? 60 + n : 220 - y / 8 + n);
            p[2] = static_cast<std::uint8_t>(band ? 190 + n : 200 + n);
        }
    for (int y = 120; y < kCardHeight - 100; y += 45)
        imaging::paste(card, imaging::new_image(kCardWidth / 2, 18, imaging::Mode::RGB, { 25, 25, 35, 255 }), 380, y);
    return card;
}

struct Figure {
    double ms = -1;
    double compose_ms = -1;
    double cpu_ms = -1;
    long peak_kib = 0;
};

// Answers every message with OK and every save dialog with one path, as the operator would.
class BenchDialogs final : public tk::Dialogs {
public:
    explicit BenchDialogs(std::string path) : m_path(std::move(path)) {}
    bool message(tk::MessageKind, const std::string&, const std::string&, const tk::Widget&) override { return true; }
    std::optional<std::string> open_file(const tk::FileDialogOptions&, const tk::Widget&) override { return std::nullopt; }
    std::optional<std::string> save_file(const tk::FileDialogOptions&, const tk::Widget&) override { return m_path; }

private:
    std::string m_path;
};

// The sheet's print button, found by its text as the operator finds it.
tk::Widget find_button(const tk::Widget& top, std::string_view text)
{
    for (const tk::Widget& child : top.children()) {
        auto label = tk::try_call({ child.path(), "cget", "-text" });
        if (label.ok() && *label == text)
            return child;
        if (tk::Widget found = find_button(child, text); !found.empty())
            return found;
    }
    return {};
}

PrintQueue make_pairs(int count)
{
    imaging::Image front = make_card(true), back = make_card(false);
    imaging::Image plain = imaging::convert(imaging::convert(front, imaging::Mode::L), imaging::Mode::RGB);
    PrintQueue cards;
    for (int i = 0; i < count; ++i)
        cards.push_back(CardPair { i % 2 == 0 ? front.copy() : plain.copy(), back.copy() });
    return cards;
}

// One press of "🖨️ PRINT NOW" on a fresh sheet per repeat, a little after the sheet showed (an
// operator looks at the preview before pressing); the press returns once the engine has handed the
// job over and closed the sheet. `cores` confines the process to that many cores (0: all it has).
Figure press_print_now(int pairs, const std::string& printer, bool printer_support, const std::string& folder, int repeats, int cores = 0)
{
    return bench::in_child<Figure>([&] {
        if (cores > 0 && !bench::use_cores(cores))
            return Figure {};
        std::string appdata = folder + "/appdata";
        std::filesystem::create_directories(appdata + "/" + CONFIG_FOLDER_NAME);
        std::ofstream(appdata + "/" + CONFIG_FOLDER_NAME + "/" + CONFIG_FILE_NAME) << ConfigRecord { { "default_printer", printer } }.dump();
        setenv("APPDATA", appdata.c_str(), 1);
        platform::return_large_blocks_to_system(); // as the program's start-up does
        if (!tk::initialize("print-page-bench"))
            return Figure {};
        tk::set_dialogs(std::make_unique<BenchDialogs>(folder + "/sheet.pdf"));
        tk::call({ "wm", "withdraw", "." });
        PrintHost host = print_studio_host();
        host.printer_support = printer_support;
        std::vector<double> times, cpu_times;
        for (int i = 0; i <= repeats; ++i) { // the first press warms the libraries up
            auto* sheet = tk::open_window<A4PrintPreviewStudio>(tk::root(), SheetMode::Multi, make_pairs(pairs), DEFAULT_CARD_TYPE, host);
            tk::update();
            std::this_thread::sleep_for(std::chrono::milliseconds(OPERATOR_LOOK_MS));
            tk::update();
            tk::Widget window = sheet->window();
            auto start = std::chrono::steady_clock::now();
            double cpu_start = bench::process_cpu_ms();
            tk::call({ find_button(window, PRINT_NOW_TEXT).path(), "invoke" });
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            double cpu_ms = bench::process_cpu_ms() - cpu_start;
            if (window.exists()) {
                std::fprintf(stderr, "the sheet stayed open: the job failed\n");
                return Figure {};
            }
            if (i > 0) {
                times.push_back(ms);
                cpu_times.push_back(cpu_ms);
            }
        }
        return Figure { bench::median(times), -1, bench::median(cpu_times) };
    });
}

// The page alone, composed whole from the pairs as a print job takes it, and the PDF alone, drawn
// band by band into the file as a press saves it, each in a process of its own (ms: the PDF, with
// the user CPU time of one save in compose_ms's place when asked for).
double compose_only(int pairs, int repeats, int cores = 0)
{
    Figure figure = bench::in_child<Figure>([&] {
        if (cores > 0 && !bench::use_cores(cores))
            return Figure {};
        PrintQueue cards = make_pairs(pairs);
        (void)compose_a4_page(cards, SheetMode::Multi, DEFAULT_CARD_TYPE);
        return Figure { bench::median_ms(repeats, [&] { (void)compose_a4_page(cards, SheetMode::Multi, DEFAULT_CARD_TYPE); }) };
    });
    return figure.ms;
}

Figure pdf_only(int pairs, const std::string& path, int repeats, int cores = 0)
{
    return bench::in_child<Figure>([&] {
        if (cores > 0 && !bench::use_cores(cores))
            return Figure {};
        platform::return_large_blocks_to_system();
        PrintQueue cards = make_pairs(pairs);
        auto save = [&] {
            auto page = a4_print_page(cards, SheetMode::Multi, DEFAULT_CARD_TYPE);
            if (!page || !page->save_pdf(path, { .dpi = PAGE_DPI, .jpeg_quality = 95 }))
                std::fprintf(stderr, "the PDF was not saved\n");
        };
        save();
        rusage before {}, after {};
        getrusage(RUSAGE_SELF, &before);
        double ms = bench::median_ms(repeats, save);
        getrusage(RUSAGE_SELF, &after);
        auto cpu_ms = [](const rusage& usage) { return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3; };
        return Figure { ms, (cpu_ms(after) - cpu_ms(before)) / repeats };
    });
}

Figure pillow(const std::string& front_raw, const std::string& back_raw, int pairs, const std::string& out_pdf, int repeats)
{
    std::vector<std::string> argv = { "/usr/bin/python3", KL_BENCH_DIR "/print_page_reference.py", front_raw, back_raw,
        std::to_string(kCardWidth), std::to_string(kCardHeight), std::to_string(pairs), out_pdf, std::to_string(repeats) };
    std::string out = bench::run_reference(argv);
    Figure figure;
    if (std::sscanf(out.c_str(), "%lf %lf %ld", &figure.compose_ms, &figure.ms, &figure.peak_kib) != 3)
        figure = {};
    return figure;
}

void report(const std::string& name, Figure ours, Figure theirs, const char* goal)
{
    char ratio[32] = "";
    if (ours.ms > 0 && theirs.ms > 0)
        std::snprintf(ratio, sizeof ratio, "%.1fx", theirs.ms / ours.ms);
    std::printf("%-34s %9.1f %11.1f %9.1f %11.1f %13.1f %8s %9.0f %11.0f   %s\n", name.c_str(), ours.compose_ms, ours.ms, ours.cpu_ms,
        theirs.compose_ms, theirs.ms, ratio, ours.peak_kib / 1024.0, theirs.peak_kib / 1024.0, goal);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "print_page_bench needs DISPLAY (tests/support/test-services start gives one)\n");
        return 1;
    }
    char folder[] = "/tmp/kl-print-page-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string front_raw = std::string(folder) + "/front.rgb", back_raw = std::string(folder) + "/back.rgb";
    bench::in_child<Figure>([&] {
        for (auto [path, front] : { std::pair { front_raw, true }, std::pair { back_raw, false } }) {
            imaging::Image card = make_card(front);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(card.data()), static_cast<std::streamsize>(card.byte_size()));
        }
        return Figure {};
    });

    const int cores = bench::available_cores();
    std::printf("card sides %d x %d RGB; page 4960 x 7016; median of %d presses; peak = the process's maximum RSS; %d cores available\n",
        kCardWidth, kCardHeight, repeats, cores);
    std::printf("goal, 5 pairs -> A4 PDF, press -> file: <= 90 / 140 / 220 ms on 8 / 4 / 2 cores, >= 10x Pillow; peak <= 160 MiB\n\n");
    std::printf("%-34s %9s %11s %9s %11s %13s %8s %9s %11s   %s\n", "case", "compose", "press->out", "CPU", "Pillow comp", "Pillow c+PDF",
        "speed-up", "ours MiB", "Pillow MiB", "goal");
    std::string pdf_out = std::string(folder) + "/pillow.pdf";
    for (int pairs : { 1, 5 }) {
        Figure theirs = pillow(front_raw, back_raw, pairs, pdf_out, repeats);
        const int all = std::min(cores, 8); // the program's pools use at most 8 threads
        Figure ours = press_print_now(pairs, "Bench Print to PDF", false, folder, repeats, all);
        ours.compose_ms = compose_only(pairs, repeats, all);
        report(std::to_string(pairs) + " pair(s), PDF, " + std::to_string(all) + " cores", ours, theirs,
            pairs == 5 ? "<= 90 ms, >= 10x Pillow, <= 160 MiB" : "");
        Figure pdf = pdf_only(pairs, std::string(folder) + "/alone.pdf", repeats, all);
        std::printf("%-34s %9s %11.1f %9s %11s %13s %8s %9.0f   (user CPU a save: %.1f ms)\n", "  its PDF alone, no window", "", pdf.ms, "", "", "",
            "", pdf.peak_kib / 1024.0, pdf.compose_ms);
        const char* queue = std::getenv("KL_CUPS_FILE_QUEUE");
        if (queue && std::getenv("CUPS_SERVER"))
            report(std::to_string(pairs) + " pair(s), file-device queue", press_print_now(pairs, queue, true, folder, repeats, all), theirs, "");
    }
    Figure theirs = pillow(front_raw, back_raw, 5, pdf_out, repeats);
    for (auto [few, goal] : { std::pair { 4, "<= 140 ms" }, std::pair { 2, "<= 220 ms" } }) {
        if (cores < few)
            continue;
        Figure ours = press_print_now(5, "Bench Print to PDF", false, folder, repeats, few);
        ours.compose_ms = compose_only(5, repeats, few);
        report("5 pair(s), PDF, " + std::to_string(few) + " cores", ours, theirs, goal);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
