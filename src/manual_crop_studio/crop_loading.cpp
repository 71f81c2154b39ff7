#include "manual_crop_studio/crop_loading.hpp"

#include "imaging/codec.hpp"
#include "manual_crop_studio/crop_geometry.hpp"
#include "imaging/pixel_maps.hpp"
#include "pdf/document.hpp"
#include "util/path_text.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace manual_crop {

std::string base_name(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string shown_file_name(std::string_view name)
{
    const std::size_t length = utf8::length(name);
    if (length <= SHOWN_NAME_MAX)
        return std::string(name);
    // The end says more than the middle: a copy's "(2)" and the extension stay in sight.
    const std::size_t tail = SHOWN_NAME_MAX / 2;
    const std::size_t head = SHOWN_NAME_MAX - tail - 1;
    return utf8::first(name, head) + "…" + utf8::substr(name, length - tail);
}

util::Result<DocumentKind> document_kind(std::string_view path)
{
    const std::string extension = util::lower_extension(base_name(path), util::LeadingDots::BelongToName);
    if (extension == ".pdf")
        return DocumentKind::Pdf;
    if (extension == ".jpg" || extension == ".jpeg" || extension == ".png")
        return DocumentKind::Image;
    return util::Error { INVALID_FORMAT_TEXT };
}

std::string render_failure_detail(int index, const util::Error& error)
{
    if (pdf::render_failure(error) == pdf::RenderFailure::OutOfMemory)
        return MEMORY_OVERLOAD_TEXT;
    return "Page " + std::to_string(index + 1) + " render failed: " + error.message;
}

PdfPages open_pdf(const std::string& path, std::optional<std::string_view> password)
{
    PdfPages result;
    auto document = pdf::Document::open(util::path_from_utf8(path), password);
    if (!document) {
        auto failure = pdf::open_failure(document.error());
        if (failure == pdf::OpenFailure::PasswordRequired)
            result.opening = { PdfOpening::NeedsPassword, document.message() };
        else if (password && failure == pdf::OpenFailure::WrongPassword)
            result.opening = { PdfOpening::WrongPassword, document.message() };
        else if (failure == pdf::OpenFailure::NoPages)
            result.opening = { PdfOpening::Failed, "The document has no pages." };
        else
            result.opening = { PdfOpening::Failed, document.message() };
        return result;
    }
    result.opening.outcome = PdfOpening::Opened;
    pdf::PageCache pages(std::move(document).value(),
        [](pdf::PageSize size) { return render_scale(size.width, size.height); }, PAGE_BUDGET_BYTES);
    // A blank first page (a cover, a back side printed first) is no damage; a document white on every
    // page is what a file that lost its content looks like, and is refused. The pages looked at stay
    // in the cache while they fit, so a second look costs nothing.
    for (int index = 0; index < pages.page_count(); ++index) {
        auto page = pages.page(index);
        if (!page) {
            result.pages = util::Error { render_failure_detail(index, page.error()) };
            return result;
        }
        if (imaging::holds_ink(**page)) {
            result.pages = std::move(pages);
            return result;
        }
    }
    result.pages = util::Error { BLANK_DOCUMENT_TEXT };
    return result;
}

util::Result<imaging::Image> load_image_page(const std::string& path)
{
    imaging::DecodeOptions options;
    options.apply_orientation = false; // the studio shows a photo as it was stored
    options.alpha = imaging::Alpha::Drop;
    util::Result<imaging::Image> page = imaging::decode_file(path, options);
    // As for a PDF: a scan that decodes to plain white is refused by name, not shown as a page every
    // crop of which then fails.
    if (page && !imaging::holds_ink(*page))
        return util::Error { BLANK_DOCUMENT_TEXT };
    return page;
}

std::vector<std::string> page_labels(std::size_t count)
{
    std::vector<std::string> labels;
    for (std::size_t i = 1; i <= count; ++i)
        labels.push_back("Page " + std::to_string(i));
    return labels;
}

} // namespace manual_crop
