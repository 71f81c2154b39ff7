/*
 * Keeps one open document as its page cache, the current page as rendered and an editable copy of
 * that page. Opening and page drawing go through the caller's runner and leave their result in a
 * local, so a failure is seen before a member changes. Crop, quarter turn and resize each replace
 * the copy with a new image, so edits build on one another until a page choice or a reset copies
 * the rendered page again.
 */
#include "doc_resize_studio/doc_session.hpp"

#include "doc_resize_studio/doc_loading.hpp"
#include "imaging/pixel_maps.hpp"
#include "util/path_text.hpp"

#include <algorithm>
#include <filesystem>

namespace doc_resize {
namespace {

std::string size_text(const imaging::Image& image)
{
    return std::to_string(image.width()) + " × " + std::to_string(image.height()) + "px";
}

// Without a runner the work runs at once on the calling thread. Callers read the result straight
// after this returns, so a runner must not return before the work is done.
void run_with(const DocumentSession::Runner& run, const std::function<void()>& work)
{
    if (run)
        run(work);
    else
        work();
}

} // namespace

util::Result<std::string> DocumentSession::load(const std::string& path, const Runner& run)
{
    // The optional gives the closure a place to build the result in; it is filled by the time
    // run_with() returns.
    std::optional<util::Result<pdf::PageCache>> opened;
    run_with(run, [&opened, &path] { opened.emplace(load_document_pages(path)); });
    auto& pages = *opened;
    if (!pages)
        return pages.error();
    // The PDF road has refused a blank first page as damaged. A picture is the operator's own: a
    // faint pencil signature or a white form is still there to resize.
    const auto kind = document_kind(path);
    const bool image = kind && *kind == DocumentKind::Image;
    util::Result<std::string> installed = install(path, std::move(pages).value());
    // install() clears the picture mark, so it is set afterwards and just on success; after a
    // failure the earlier document keeps its own mark.
    if (installed)
        m_from_image = image;
    return installed;
}

util::Result<std::string> DocumentSession::install(std::string path, pdf::PageCache pages)
{
    // The PDF road has drawn and checked the first page already; it is kept.
    auto first = pages.page(0);
    if (!first)
        return util::Error { "Failed to load page.\n" + first.message() };
    // The old document and its working copy go before the new copy is made, so no more than one
    // document is ever held beside the new page.
    m_working.reset();
    // The shared pointer keeps the page alive by itself, whatever happens to the cache it came
    // from.
    m_source = std::move(first).value();
    m_pages = std::move(pages);
    m_path = std::move(path);
    m_page_index = 0;
    m_from_image = false;
    m_working = m_source->copy();
    return "Loaded • " + std::to_string(m_pages->page_count()) + " page(s) • Source file remains unchanged";
}

util::Result<std::string> DocumentSession::select_page(int index, const Runner& run)
{
    // This also guards the use of m_pages below: without a document the page count is 0 and no
    // index passes. Indexes start at 0 and the text at 1, so index 4 of a three-page document is
    // reported as page 5.
    if (!has_page(index))
        return util::Error { "The document has no page " + std::to_string(index + 1) + "." };
    std::optional<util::Result<std::shared_ptr<const imaging::Image>>> drawn;
    run_with(run, [this, index, &drawn] { drawn.emplace(document_page(*m_pages, index)); });
    auto& page = *drawn;
    if (!page)
        return page.error();
    m_working.reset();
    m_source = std::move(page).value();
    m_page_index = index;
    m_working = m_source->copy();
    return "Page " + std::to_string(index + 1) + " selected • Source preserved";
}

std::optional<std::string> DocumentSession::reset_current()
{
    if (!m_source)
        return std::nullopt;
    // The edited copy is freed before the new one is made, so the two are not held in memory
    // together.
    m_working.reset();
    m_working = m_source->copy();
    return "Current page restored to original source.";
}

std::string DocumentSession::clear()
{
    m_pages.reset();
    m_path.reset();
    m_from_image = false;
    m_page_index = 0;
    m_source.reset();
    m_working.reset();
    return "Cleared • Ready for a new document";
}

std::optional<std::string> DocumentSession::crop(imaging::Box box)
{
    if (!m_working)
        return std::nullopt;
    // The left and top edges are held first, then the right and bottom may not fall before them.
    // On an image 100 wide, -10 to 40 becomes 0 to 40, while 120 to 150 becomes 100 to 100, has no
    // width and changes nothing. A reversed box ends up empty in the same way.
    box.left = std::clamp(box.left, 0, m_working->width());
    box.right = std::clamp(box.right, box.left, m_working->width());
    box.top = std::clamp(box.top, 0, m_working->height());
    box.bottom = std::clamp(box.bottom, box.top, m_working->height());
    if (box.width() < 1 || box.height() < 1)
        return std::nullopt;
    auto cut = imaging::crop(*m_working, box);
    if (!cut)
        return std::nullopt;
    m_working = std::move(cut).value();
    return "Crop applied • " + size_text(*m_working);
}

std::optional<std::string> DocumentSession::rotate_quarter()
{
    if (!m_working)
        return std::nullopt;
    m_working = imaging::rotate(*m_working, 1);
    return std::string("Rotated 90°");
}

util::Result<std::string> DocumentSession::resize(imaging::Size size)
{
    if (!m_working)
        return util::Error { "Open a document first." };
    auto resized = imaging::resize(*m_working, size.width, size.height, imaging::Resample::Lanczos);
    if (!resized)
        return resized.error();
    // The next edit starts from these resampled pixels. Shrinking to 100 px and then enlarging to
    // 1000 px does not bring detail back; a reset does.
    m_working = std::move(resized).value();
    return "Resized • " + size_text(*m_working);
}

std::vector<std::string> DocumentSession::page_labels() const
{
    return doc_resize::page_labels(static_cast<std::size_t>(page_count()));
}

std::string DocumentSession::file_label() const
{
    if (!m_path)
        return "No document loaded";
    return util::utf8_of(util::path_from_utf8(*m_path).filename());
}

std::string DocumentSession::page_count_label() const
{
    return std::to_string(page_count()) + " page(s)";
}

} // namespace doc_resize
