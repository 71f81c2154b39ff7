// Renders an AES-256 encrypted A4 page at the scales the tools use and prints the median time and the peak
// memory, beside poppler's pdftoppm on the same page at the same resolution as a reference.
#include "bench_support.hpp"
#include "../tests/pdf/pdf_fixtures.hpp"
#include "pdf/document.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace pdf_fixtures;
using Clock = std::chrono::steady_clock;

const std::string PASSWORD = "bench-user";

// An A4 page like a downloaded identity document: a colour band, a photo, a QR-like grid, many lines of text.
Page a4_document_page()
{
    Page page;
    page.media_box = { 0, 0, 595.2756, 841.8898 };
    page.fills.push_back({ { 0, 780, 595.2756, 841.8898 }, 0.1, 0.3, 0.6 });
    page.fills.push_back({ { 40, 80, 555, 380 }, 0.95, 0.93, 0.85 });
    Picture photo { { 60, 140, 180, 290 }, 240, 300, {} };
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) {
            photo.rgb.push_back(static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03)));
            photo.rgb.push_back(static_cast<std::uint8_t>((x * y) % 251));
            photo.rgb.push_back(static_cast<std::uint8_t>(255 * y / photo.height));
        }
    page.pictures.push_back(std::move(photo));
    unsigned seed = 12345;
    for (int row = 0; row < 41; ++row)
        for (int column = 0; column < 41; ++column) {
            seed = seed * 1103515245 + 12345;
            if ((seed >> 16) & 1)
                page.fills.push_back({ { 420 + column * 3.0, 140 + row * 3.0, 423 + column * 3.0, 143 + row * 3.0 }, 0, 0, 0 });
        }
    std::string text = "BT /F1 9 Tf 0 0 0 rg 40 760 Td 11 TL\n";
    for (int line = 0; line < 34; ++line)
        text += "(Line " + std::to_string(line + 1)
            + ": Name, address, date of birth 01/01/1990, enrolment number 1234/56789/01234 T*) '\n";
    text += "ET\nBT /F1 28 Tf 0.8 0 0 rg 200 330 Td (1234 5678 9012) Tj ET\n";
    page.extra_content = text;
    return page;
}

double elapsed_ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Peak resident memory of this process since the last reset_peak_rss(), in MB.
long peak_rss_mb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return -1;
}

void reset_peak_rss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

constexpr int RUNS = 7;

} // namespace

int main()
{
    TempDir dir;
    write_file(dir / "plain.pdf", build_pdf({ a4_document_page() }));
    encrypt(dir / "plain.pdf", dir / "a4.pdf", Cipher::Aes256, PASSWORD, "bench-owner");
    std::printf("A4 page, AES-256, %zu bytes; median of %d runs\n", std::filesystem::file_size(dir / "a4.pdf"), RUNS);
    std::printf("%-16s %10s %10s %14s %12s %13s %12s\n", "operation", "size", "render ms", "open+render ms",
        "ours peak MB", "pdftoppm ms", "its peak MB");

    for (double scale : { 4.0, 10.0 }) {
        reset_peak_rss();
        std::vector<double> renders;
        std::vector<double> totals;
        int width = 0;
        int height = 0;
        for (int run_index = 0; run_index < RUNS; ++run_index) {
            auto start = Clock::now();
            auto document = pdf::Document::open(dir / "a4.pdf", PASSWORD);
            if (!document) {
                std::fprintf(stderr, "open failed: %s\n", document.message().c_str());
                return 1;
            }
            auto rendering = Clock::now();
            auto image = document->render(0, scale);
            if (!image) {
                std::fprintf(stderr, "render failed: %s\n", image.message().c_str());
                return 1;
            }
            renders.push_back(elapsed_ms(rendering));
            totals.push_back(elapsed_ms(start));
            width = image->width();
            height = image->height();
        }
        long our_peak = peak_rss_mb();

        std::vector<double> theirs;
        long their_peak = 0;
        std::string dpi = std::to_string(static_cast<int>(std::lround(72 * scale)));
        for (int run_index = 0; run_index < RUNS; ++run_index) {
            auto start = Clock::now();
            testing_support::ChildRun child = testing_support::run_child({ "pdftoppm", "-r", dpi, "-f", "1", "-l",
                "1", "-upw", PASSWORD, (dir / "a4.pdf").string(), (dir / "poppler").string() });
            theirs.push_back(child.exit_code == 0 ? elapsed_ms(start) : NAN);
            their_peak = std::max(their_peak, child.peak_kb / 1024);
        }
        char label[32];
        std::snprintf(label, sizeof label, "render scale %g", scale);
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", width, height);
        std::printf("%-16s %10s %10.1f %14.1f %12ld %13.1f %12ld\n", label, size, bench::median(renders), bench::median(totals),
            our_peak, bench::median(theirs), their_peak);
    }
    std::printf("(render: into a new RGB image, page faults of its fresh memory included; open: with the AES-256\n"
                " password; pdftoppm: a process that opens, renders and writes a PPM file.\n"
                " Goals: render at scale 4 <= 80 ms, at scale 10 <= 300 ms.)\n");
    return 0;
}
