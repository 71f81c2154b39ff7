// What opening and drawing a downloaded card costs, as the workspaces meet it: an A4 page made by
// Ghostscript (embedded fonts, a JPEG photo, a QR-like grid, many lines of text), AES-256 encrypted, opened
// with its password and rendered at the scales the tools use, beside poppler's pdftoppm on the same file at
// the same resolution. Then what hostile files cost before they are refused.
//
// Figures:
//   open+render  our open (the empty password's look, the password, the page count) and the render into a
//                new RGB image, in one figure, median of 7 runs;
//   again        a second render of the same page from the same open document (its display list kept);
//   pdftoppm     a process that opens, renders and writes a PPM file; its start alone (-r 1: the process,
//                the open and a 1-dpi render) is shown apart and taken off for "ratio";
//   bombs        from render() called to the refusal; peak: a child process of its own.
// Beside each wall-clock figure, the CPU time it took (user + system, every thread of ours; the pdftoppm
// process's own): on a machine shared with others the wall clock grows with their load, the CPU time
// much less, so "cpu ratio" is the steadier comparison of the work each side does.
// Goals (from the speed review): open+render >= 5x (scale 4) and >= 6x (scale 10) faster than pdftoppm
// without its start; at most 3 password hashes a card; each bomb refused well under a second; a 500 MB
// string object within the document's memory bound (384 MiB) instead of 1.1 GB.
// Usage: pdf_render_bench                   the figures
//        pdf_render_bench --repeat N SCALE  only our open+render, N times (for a profiler)
#include "bench_support.hpp"
#include "../tests/pdf/pdf_fixtures.hpp"
#include "pdf/document.hpp"
#include "pdf/mupdf_shim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pdf_fixtures;
using Clock = std::chrono::steady_clock;

const std::string PASSWORD = "bench-user";
constexpr int RUNS = 7;
constexpr std::size_t MIB = std::size_t { 1 } << 20;

double elapsed_ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

pdf::Document open_card(const std::filesystem::path& file)
{
    auto document = pdf::Document::open_locked(file);
    if (!document || !document->unlock(PASSWORD)) {
        std::fprintf(stderr, "cannot open %s\n", file.string().c_str());
        std::exit(1);
    }
    return std::move(*document);
}

// User + system time of this process's threads (RUSAGE_SELF) or of its waited-for children, ms.
double cpu_ms(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Timing {
    double wall = NAN; // median ms
    double cpu = NAN;  // median ms
};

Timing pdftoppm_ms(const std::filesystem::path& file, const std::filesystem::path& out, int dpi)
{
    std::vector<double> times;
    std::vector<double> cpu;
    for (int run_index = 0; run_index < RUNS; ++run_index) {
        auto start = Clock::now();
        const double cpu_start = cpu_ms(RUSAGE_CHILDREN);
        auto child = testing_support::run_child({ "pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1", "-upw",
            PASSWORD, file.string(), out.string() });
        times.push_back(child.exit_code == 0 ? elapsed_ms(start) : NAN);
        cpu.push_back(child.exit_code == 0 ? cpu_ms(RUSAGE_CHILDREN) - cpu_start : NAN);
    }
    return { bench::median(times), bench::median(cpu) };
}

std::string repeated_to(const std::string& piece, std::size_t size)
{
    std::string out;
    while (out.size() < size)
        out += piece;
    return out;
}

struct Peak {
    double ms = -1;
    long peak_kib = 0;
};

} // namespace

int main(int argc, char** argv)
{
    TempDir dir;
    if (!make_card_like_pdf(dir.path(), dir / "plain.pdf")) {
        std::fprintf(stderr, "Ghostscript could not make the card page\n");
        return 1;
    }
    encrypt(dir / "plain.pdf", dir / "card.pdf", Cipher::Aes256, PASSWORD, "bench-owner");
    if (argc == 4 && std::string(argv[1]) == "--repeat") {
        const int count = std::atoi(argv[2]);
        const double scale = std::atof(argv[3]);
        for (int run_index = 0; run_index < count; ++run_index) {
            pdf::Document document = open_card(dir / "card.pdf");
            if (!document.render(0, scale))
                return 1;
        }
        return 0;
    }
    std::printf("A4 card page by Ghostscript (embedded fonts, JPEG photo), AES-256, %zu bytes; %u cores; median of %d runs\n\n",
        static_cast<std::size_t>(std::filesystem::file_size(dir / "card.pdf")), std::thread::hardware_concurrency(), RUNS);

    const Timing start = pdftoppm_ms(dir / "card.pdf", dir / "poppler", 1);
    std::printf("pdftoppm's start (-r 1: process, open, a 1 dpi render): %.1f ms, cpu %.1f ms\n\n", start.wall, start.cpu);
    std::printf("%-6s %10s %15s %9s %12s %14s %8s | %8s %12s %9s\n", "scale", "size", "open+render ms", "again ms",
        "pdftoppm ms", "ratio (start)", "goal", "cpu ms", "pdftoppm cpu", "cpu ratio");
    for (double scale : { 4.0, 10.0 }) {
        std::vector<double> totals;
        std::vector<double> cpu;
        std::vector<double> again;
        int width = 0;
        int height = 0;
        for (int run_index = 0; run_index < RUNS; ++run_index) {
            auto began = Clock::now();
            const double cpu_start = cpu_ms(RUSAGE_SELF);
            pdf::Document document = open_card(dir / "card.pdf");
            auto image = document.render(0, scale);
            totals.push_back(elapsed_ms(began));
            cpu.push_back(cpu_ms(RUSAGE_SELF) - cpu_start);
            if (!image) {
                std::fprintf(stderr, "render failed: %s\n", image.message().c_str());
                return 1;
            }
            width = image->width();
            height = image->height();
            auto second = Clock::now();
            auto repeat = document.render(0, scale);
            again.push_back(elapsed_ms(second));
        }
        const int dpi = static_cast<int>(std::lround(72 * scale));
        const Timing theirs = pdftoppm_ms(dir / "card.pdf", dir / "poppler", dpi);
        const double ours = bench::median(totals);
        const double ours_cpu = bench::median(cpu);
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", width, height);
        char ratio[40];
        std::snprintf(ratio, sizeof ratio, "%.1fx (%.1fx)", (theirs.wall - start.wall) / ours, theirs.wall / ours);
        char cpu_ratio[40];
        std::snprintf(cpu_ratio, sizeof cpu_ratio, "%.1fx", (theirs.cpu - start.cpu) / ours_cpu);
        std::printf("%-6g %10s %15.1f %9.1f %12.1f %14s %8s | %8.1f %12.1f %9s\n", scale, size, ours, bench::median(again),
            theirs.wall, ratio, scale == 4 ? ">= 5x" : ">= 6x", ours_cpu, theirs.cpu, cpu_ratio);
    }
    std::printf("(ratio: pdftoppm without its start over our open+render; in brackets with its start; cpu ratio:\n"
                " pdftoppm's CPU time without its start's over ours)\n\n");

    const unsigned long hashes = kl_pdf_password_hash_runs();
    {
        auto locked = pdf::Document::open_locked(dir / "card.pdf");
        if (!locked || !locked->unlock(PASSWORD))
            return 1;
    }
    std::printf("password hashes for one card (the look without a password, then the password): %lu  (goal <= 3)\n\n",
        kl_pdf_password_hash_runs() - hashes);

    std::printf("%-44s %10s %10s   %s\n", "hostile page", "refused ms", "peak MiB", "goal");
    struct Bomb {
        const char* what;
        std::string pdf;
    };
    const Bomb bombs[] = {
        { "content inflating to 4 GiB of white space", page_with_packed_content(repeated_deflate(std::string(MIB, ' '), 4096)) },
        { "a 1 GiB comment", page_with_packed_content(repeated_deflate("%" + std::string(MIB - 2, 'x') + "\n", 1024)) },
        { "1 GiB of operators", page_with_packed_content(repeated_deflate(repeated_to("0 0 m\n", MIB), 1024)) },
    };
    for (const Bomb& bomb : bombs) {
        write_file(dir / "bomb.pdf", bomb.pdf);
        Peak figure = bench::in_child<Peak>([&dir] {
            auto document = pdf::Document::open(dir / "bomb.pdf");
            auto start = Clock::now();
            auto image = document ? document->render(0, 4.0) : util::Result<imaging::Image>(document.error());
            return Peak { image ? -1.0 : elapsed_ms(start), 0 };
        });
        std::printf("%-44s %10.1f %10.0f   %s\n", bomb.what, figure.ms, figure.peak_kib / 1024.0, "well under 1 s");
    }
    // A 500 MB string in an object stream of a half-megabyte file, in a graphics state the page sets. Made and
    // let go before the children start, so that their peaks are their own.
    write_file(dir / "big-string.pdf", page_with_packed_object("/GS0 gs 0 0 1 rg 10 10 50 50 re f\n", huge_string_state(500)));
    malloc_trim(0);
    for (std::size_t bound : { pdf::Limits {}.max_library_memory }) {
        Peak figure = bench::in_child<Peak>([&dir, bound] {
            auto document = pdf::Document::open(dir / "big-string.pdf", std::nullopt, pdf::Limits { .max_library_memory = bound });
            auto start = Clock::now();
            auto image = document ? document->render(0, 4.0) : util::Result<imaging::Image>(document.error());
            return Peak { image ? -1.0 : elapsed_ms(start), 0 };
        });
        char what[64];
        std::snprintf(what, sizeof what, "a 500 MB string, memory bound %zu MiB", bound >> 20);
        std::printf("%-44s %10.1f %10.0f   %s\n", what, figure.ms, figure.peak_kib / 1024.0,
            "refused, peak within the bound");
    }
    std::printf("(refused ms -1: it was not refused; the string's file is %zu KB)\n",
        static_cast<std::size_t>(std::filesystem::file_size(dir / "big-string.pdf") >> 10));
    return 0;
}
