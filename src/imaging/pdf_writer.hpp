#pragma once
// One-page PDF output: an image as the single page of a document, at a resolution.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace imaging {

// Entries of the document information; an empty text or an absent date writes no entry.
struct PdfInfo {
    std::string title;
    std::string author;
    std::string producer;
    std::optional<std::chrono::system_clock::time_point> created;
    std::optional<std::chrono::system_clock::time_point> modified;
};

struct PdfOptions {
    double dpi = 600;
    int jpeg_quality = 95;
    PdfInfo info;
};

// A PDF of one page measuring the image's pixels × 72 / dpi points (fractional), the image filling it
// as a JPEG (DCT) at full resolution. A dpi ≤ 0 fails.
util::Result<std::vector<std::uint8_t>> encode_pdf(const Image& image, const PdfOptions& options);

// That PDF written to `path` through a temporary file beside it, renamed into place when complete.
util::Status save_pdf(const Image& image, const std::string& path, const PdfOptions& options);

} // namespace imaging
