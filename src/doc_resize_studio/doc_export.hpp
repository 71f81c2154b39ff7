#pragma once
// Writing the document resizer's working page: JPEG, PNG or a one-page PDF at a DPI, JPEG and PNG
// optionally brought under a target file size by a bounded search that encodes in memory.
#include "doc_resize_studio/target_size_search.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace doc_resize {

enum class OutputKind { Jpeg, Png, Pdf };

// What the output selector's text (any letter case) writes: "JPG", "PNG", anything else a PDF.
struct OutputFormat {
    OutputKind kind;
    std::string extension;  // ".jpg"
    std::string type_name;  // the save dialog's only file type, "JPEG Image"
    std::string pattern;    // "*.jpg"
};
OutputFormat output_format(std::string_view selector_text);

// The operator's target size in bytes: absent when the text is empty, not a number, not above zero or
// under 1 KB (such targets are ignored). A text that parses to infinity or not-a-number fails, as it
// cannot be turned into bytes. "MB" (any letter case) counts 1024 × 1024 bytes, any other unit 1024.
util::Result<std::optional<std::int64_t>> target_bytes(std::string_view size_text, std::string_view unit);

// The JPEG / PNG encoder settings the search measures with and the writers write with (no DPI).
util::Result<std::size_t> encoded_jpeg_size(const imaging::Image& image, int quality);
util::Result<std::size_t> encoded_png_size(const imaging::Image& image);

// Writers. Each writes through a temporary file renamed into place, so a failure leaves no
// half-written output, and each takes a DPI from 1 to MAX_FILE_DPI (check_file_dpi names any other).
// JPEG and PNG, with a target, search with DOC_EXPORT_SEARCH: the highest quality from min(95, quality)
// down to 43 that fits, then the largest copy of the page's proportions, its smaller side down to 80.
// The report tells the size written and whether it is over the target.
util::Result<SavedFile> save_jpeg(const imaging::Image& image, const std::string& path, int dpi,
    std::optional<std::int64_t> target, int quality);
util::Result<SavedFile> save_png(const imaging::Image& image, const std::string& path, int dpi,
    std::optional<std::int64_t> target);
util::Status save_pdf(const imaging::Image& image, const std::string& path, int dpi, const std::string& title,
    std::chrono::system_clock::time_point written_at);

// The file name without folder and without its last extension ("scan" for "/a/scan.pdf").
std::string file_stem(const std::string& path);

} // namespace doc_resize
