#pragma once
// Opening a document for the manual crop studio: a PDF whose pages are rendered, when shown, so that
// their longer side is about 3500 px, or one JPEG / PNG image as stored (no EXIF turn) in RGB. What failed is told apart,
// so that only a locked PDF asks for a password and a damaged one says so.
#include "imaging/image.hpp"
#include "pdf/page_cache.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace manual_crop {

inline constexpr const char* INVALID_FORMAT_TEXT = "Invalid format. Only PDF, JPG, PNG allowed.";
inline constexpr const char* MEMORY_OVERLOAD_TEXT = "Memory Overload (RAM full) or unsupported PDF dimension.";
inline constexpr const char* BLANK_DOCUMENT_TEXT = "The document has nothing printed on it.";

// A page is drawn when it is shown; the page shown and the pages shown last stay drawn while they
// fit in this budget (an A4 page at the studio's scale is 26 MB), so a document of any page count
// opens as fast as one page and takes as much memory.
inline constexpr std::size_t PAGE_BUDGET_BYTES = std::size_t { 96 } << 20;

enum class DocumentKind { Pdf, Image };
// By the extension of the file name in any letter case; others fail with INVALID_FORMAT_TEXT.
util::Result<DocumentKind> document_kind(std::string_view path);

// How opening a PDF went, before any page is rendered.
enum class PdfOpening { Opened, NeedsPassword, WrongPassword, Failed };
struct PdfOpenResult {
    PdfOpening outcome = PdfOpening::Failed;
    std::string message; // why it failed, for the operator
};

// Opens the PDF at `path`. Without a password a locked document gives NeedsPassword; with one, a
// password that does not open it gives WrongPassword. An opened document's first page is drawn at
// once (and when it holds no ink, the pages after it until one does, so that a file that decodes
// as white paper throughout is refused); later pages are drawn when they are shown. The pages come
// back with the first one drawn, or the error text is the render error's detail
// (render_failure_detail, BLANK_DOCUMENT_TEXT).
struct PdfPages {
    PdfOpenResult opening;
    util::Result<pdf::PageCache> pages = util::Error { "" };
};
PdfPages open_pdf(const std::string& path, std::optional<std::string_view> password);

// What the "Render Error" box says of a page that did not render: MEMORY_OVERLOAD_TEXT when memory
// really ran out, else "Page N render failed: " and why (a damaged page, one too large to draw).
std::string render_failure_detail(int index, const util::Error& error);

// The image file as one page, RGB, as stored; BLANK_DOCUMENT_TEXT when it holds no ink.
util::Result<imaging::Image> load_image_page(const std::string& path);

// "Page 1", "Page 2", …
std::vector<std::string> page_labels(std::size_t count);

// The base name of a path, the last component after a slash or a backslash.
std::string base_name(std::string_view path);

// The file name as the narrow left column shows it: whole up to SHOWN_NAME_MAX code points, else its
// start and its end (the extension with it) joined by "…". A downloaded file's long name wrapped
// whole would push the column's last buttons off a low screen.
inline constexpr std::size_t SHOWN_NAME_MAX = 40;
std::string shown_file_name(std::string_view name);

} // namespace manual_crop
