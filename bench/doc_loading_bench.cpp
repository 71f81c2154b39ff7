// Peak memory and time of the document resizer's load of a PDF too large to hold: 3000 A4 pages
// (about 9.4 gigapixels at the resizer's scale 2.5, far over its 400-megapixel bound), beside a
// 120-page one that it holds. The refusal should cost next to nothing: the document is measured
// before any page is rendered. Each case runs in a process of its own, so its peak is its own.
// Usage: doc_loading_bench
#include "bench_support.hpp"
#include "doc_resize_studio/doc_loading.hpp"
#include "platform/memory.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Figure {
    double ms = -1;
    long peak_kib = 0;
    int pages = -1; // pages held after the load; 0 when refused
};

// A PDF of `count` A4 pages that share one small content stream (a box and a line of text).
void write_pdf(const std::string& path, int count)
{
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string content = "0.2 0.3 0.8 rg 60 600 400 160 re f BT /F1 24 Tf 72 500 Td (Document page) Tj ET";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < count; ++i)
        kids += std::to_string(5 + i) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < count; ++i)
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 3 0 R >>");
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << out;
}

Figure load(const std::string& path)
{
    return bench::in_child<Figure>([&] {
        platform::return_large_blocks_to_system(); // as the program's start-up does
        auto start = std::chrono::steady_clock::now();
        auto pages = doc_resize::load_document_pages(path);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return Figure { ms, 0, pages ? static_cast<int>(pages->size()) : 0 };
    });
}

} // namespace

int main()
{
    char folder[] = "/tmp/kl-doc-loading-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("A4 pages at scale 2.5 (1488 x 2105 px, 9.4 MB each as RGB); bound 400 megapixels\n");
    std::printf("%-28s %9s %10s %12s\n", "case", "ms", "peak MiB", "pages held");
    for (int count : { 120, 3000 }) {
        std::string path = std::string(folder) + "/pages-" + std::to_string(count) + ".pdf";
        write_pdf(path, count);
        Figure figure = load(path);
        std::printf("%-28s %9.0f %10.0f %12d\n", (std::to_string(count) + " pages").c_str(), figure.ms, figure.peak_kib / 1024.0, figure.pages);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
