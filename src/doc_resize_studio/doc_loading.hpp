#pragma once
// Opening a document for the document resizer: every page of a PDF (opened without a password)
// rendered at scale 2.5, or one JPEG / PNG image upright as RGB. The kind is chosen by extension only.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace doc_resize {

inline constexpr double kRenderScale = 2.5;
// Every page is held in memory while the document is open: bound the whole document, not just a
// page (about 1.2 GB of RGB; an A4 page at this scale is 3.1 megapixels).
inline constexpr std::int64_t kMaxDocumentPixels = 400'000'000;

enum class DocumentKind { Pdf, Image };

// The kind named by the extension of `path` (the last component's text from its last dot, a leading
// dot not counting), in any letter case; other extensions fail with the operator's text.
util::Result<DocumentKind> document_kind(std::string_view path);

// Every page of the PDF at `path`, or an error whose text tells the operator why, engine entries and
// install hint included.
util::Result<std::vector<imaging::Image>> render_pdf_pages(const std::string& path,
    std::int64_t max_document_pixels = kMaxDocumentPixels);

// The pages of the document at `path`: a PDF's pages, or an image as a document of one page.
util::Result<std::vector<imaging::Image>> load_document_pages(const std::string& path);

// The texts of the page selector: "Page 1", "Page 2", …
std::vector<std::string> page_labels(std::size_t count);

} // namespace doc_resize
