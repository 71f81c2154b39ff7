#pragma once
// Opening a document for the manual crop studio: a PDF's pages rendered so that their longer side is
// about 3500 px, or one JPEG / PNG image as stored (no EXIF turn) in RGB. What failed is told apart,
// so that only a locked PDF asks for a password and a damaged one says so.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace manual_crop {

inline constexpr const char* INVALID_FORMAT_TEXT = "Invalid format. Only PDF, JPG, PNG allowed.";
inline constexpr const char* MEMORY_OVERLOAD_TEXT = "Memory Overload (RAM full) or unsupported PDF dimension.";
inline constexpr const char* BLANK_DOCUMENT_TEXT = "The document has nothing printed on it.";

// Every page stays in memory at full size while the document is open; the bound keeps a long
// document from being killed for memory half-way (about 300 MB of RGB, eleven A4 pages).
inline constexpr std::int64_t MAX_DOCUMENT_PIXELS = 100'000'000;

enum class DocumentKind { Pdf, Image };
// By the extension of the file name in any letter case; others fail with INVALID_FORMAT_TEXT.
util::Result<DocumentKind> document_kind(std::string_view path);

// How opening a PDF went, before any page is rendered.
enum class PdfOpening { Opened, NeedsPassword, WrongPassword, Failed };
struct PdfOpenResult {
    PdfOpening outcome = PdfOpening::Failed;
    std::string message; // why it failed, for the operator
};

// Renders every page of the PDF at `path` at its render_scale. Without a password a locked document
// gives NeedsPassword; with one, a password that does not open it gives WrongPassword. The pages
// come back only when every one rendered and the document holds ink somewhere; else the error text
// is the render error's detail ("Page N render failed: ...", MEMORY_OVERLOAD_TEXT, BLANK_DOCUMENT_TEXT).
struct PdfPages {
    PdfOpenResult opening;
    util::Result<std::vector<imaging::Image>> pages = util::Error { "" };
};
PdfPages render_pdf(const std::string& path, std::optional<std::string_view> password,
    std::int64_t max_document_pixels = MAX_DOCUMENT_PIXELS);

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
