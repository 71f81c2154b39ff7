#include "doc_resize_studio/doc_loading.hpp"

#include "imaging/codec.hpp"
#include "imaging/pixel_maps.hpp"
#include "pdf/document.hpp"
#include "util/path_text.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace doc_resize {
namespace {

constexpr std::string_view ENGINE_NAME = "PDFium";

// The engine's open failure, named as the operator's help texts name them.
std::string open_failure_name(const util::Error& error)
{
    auto failure = pdf::open_failure(error);
    if (!failure)
        return "Unknown error";
    switch (*failure) {
    case pdf::OpenFailure::PasswordRequired:
    case pdf::OpenFailure::WrongPassword:
        return "Incorrect password error";
    case pdf::OpenFailure::Damaged:
        return "Data format error";
    case pdf::OpenFailure::Unreadable:
        return "File access error";
    case pdf::OpenFailure::NoPages:
    case pdf::OpenFailure::TooManyPages:
        return "Page not found or content error";
    case pdf::OpenFailure::OutOfMemory:
        return "Unknown error";
    }
    return "Unknown error";
}

// The engine's page failure, followed by why.
util::Error page_failure(const std::string& reason)
{
    return util::Error { "Failed to load page.\n" + reason };
}

util::Result<pdf::PageCache> open_with_engine(const std::string& path)
{
    auto document = pdf::Document::open(util::path_from_utf8(path));
    if (!document)
        return util::Error { "Failed to load document (PDFium: " + open_failure_name(document.error()) + ")." };
    if (document->page_count() < 1)
        return util::Error { "Failed to load document (PDFium: Page not found or content error)." };
    pdf::PageCache pages(std::move(document).value(), [](pdf::PageSize) { return kRenderScale; }, kPageBudgetBytes);
    // The first page is shown at once: a document whose first page cannot be shown is not opened.
    if (auto first = document_page(pages, 0); !first)
        return first.error();
    return pages;
}

} // namespace

util::Result<DocumentKind> document_kind(std::string_view path)
{
    // The library's own extension() would take "..pdf" for a PDF: dots at the start of a name
    // belong to it, as in the manual crop studio.
    const std::string name = util::utf8_of(util::path_from_utf8(path).filename());
    const std::string extension = util::lower_extension(name, util::LeadingDots::BelongToName);
    if (extension == ".pdf")
        return DocumentKind::Pdf;
    if (extension == ".jpg" || extension == ".jpeg" || extension == ".png")
        return DocumentKind::Image;
    return util::Error { "Only PDF, JPG, JPEG and PNG files are supported." };
}

util::Result<std::shared_ptr<const imaging::Image>> document_page(pdf::PageCache& pages, int index)
{
    auto page = pages.page(index);
    if (!page)
        return page_failure(page.message());
    // A damaged or cut-off file can render white: never a blank page to resize and save.
    if (!imaging::holds_ink(**page))
        return page_failure("No content was found on page " + std::to_string(index + 1)
            + ". The file may be damaged or not fully downloaded.");
    return page;
}

util::Result<pdf::PageCache> open_pdf_pages(const std::string& path)
{
    auto pages = open_with_engine(path);
    if (pages)
        return pages;
    std::string text = "Unable to render this PDF.";
    text += "\n\n" + std::string(ENGINE_NAME) + ": " + pages.message();
    text += "\n\nInstall " + std::string(ENGINE_NAME) + " if the PDF engine is missing.";
    return util::Error { text };
}

util::Result<pdf::PageCache> load_document_pages(const std::string& path)
{
    auto kind = document_kind(path);
    if (!kind)
        return kind.error();
    if (*kind == DocumentKind::Pdf)
        return open_pdf_pages(path);
    imaging::DecodeOptions options;
    options.apply_orientation = true;
    options.alpha = imaging::Alpha::Drop;
    auto image = imaging::decode_file(path, options);
    if (!image)
        return image.error();
    std::vector<imaging::Image> pages;
    pages.push_back(std::move(image).value());
    return pdf::PageCache(std::move(pages));
}

std::vector<std::string> page_labels(std::size_t count)
{
    std::vector<std::string> labels;
    labels.reserve(count);
    for (std::size_t i = 1; i <= count; ++i)
        labels.push_back("Page " + std::to_string(i));
    return labels;
}

} // namespace doc_resize
