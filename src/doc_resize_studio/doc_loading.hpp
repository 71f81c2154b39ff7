#pragma once
// Opening a document for the document resizer: a PDF (opened without a password) whose pages are
// rendered at scale 2.5 when they are chosen, or one JPEG / PNG image upright as RGB. The kind is
// chosen by extension only.
#include "imaging/image.hpp"
#include "pdf/page_cache.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace doc_resize {

inline constexpr double kRenderScale = 2.5;
// A page is rendered when it is chosen; the current page and the pages chosen last stay rendered
// while they fit in this budget (an A4 page at this scale is 9.4 MB), so opening a document costs
// its first page whatever its page count, and so does its memory.
inline constexpr std::size_t kPageBudgetBytes = std::size_t { 48 } << 20;

enum class DocumentKind { Pdf, Image };

// The kind named by the extension of `path` (the last component's text from its last dot, a leading
// dot not counting), in any letter case; other extensions fail with the operator's text.
util::Result<DocumentKind> document_kind(std::string_view path);

// The PDF at `path` with its first page rendered, or an error whose text tells the operator why,
// engine entries and install hint included.
util::Result<pdf::PageCache> open_pdf_pages(const std::string& path);

// The pages of the document at `path`: a PDF's pages, or an image as a document of one page; the
// first page is there already.
util::Result<pdf::PageCache> load_document_pages(const std::string& path);

// Page `index` of an opened document, rendered now when it is not kept. A page that cannot be read in
// full, or that renders with nothing on it, fails with the engine's page failure ("Failed to load
// page." and why): a blank page is never there to resize and save.
util::Result<std::shared_ptr<const imaging::Image>> document_page(pdf::PageCache& pages, int index);

// The texts of the page selector: "Page 1", "Page 2", …
std::vector<std::string> page_labels(std::size_t count);

} // namespace doc_resize
