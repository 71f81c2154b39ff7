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

} // namespace

util::Result<std::string> DocumentSession::load(const std::string& path)
{
    auto pages = load_document_pages(path);
    if (!pages)
        return pages.error();
    // The PDF road has refused blank pages already; a JPEG or PNG comes through here unchecked.
    if (auto kind = document_kind(path); kind && *kind == DocumentKind::Image && !imaging::holds_ink(pages->front()))
        return util::Error { BLANK_IMAGE_TEXT };
    return install(path, std::move(pages).value());
}

std::string DocumentSession::install(std::string path, std::vector<imaging::Image> pages)
{
    m_path = std::move(path);
    // The new pages are whole: the old document and its working copies go before the new copies
    // are made, so no more than one document is ever held beside the new pages.
    m_source.reset();
    m_working.reset();
    m_pages = std::move(pages);
    make_current(0);
    return "Loaded • " + std::to_string(m_pages.size()) + " page(s) • Source file remains unchanged";
}

void DocumentSession::make_current(int index)
{
    m_page_index = index;
    m_source = m_pages[static_cast<std::size_t>(index)].copy();
    m_working = m_source->copy();
}

std::optional<std::string> DocumentSession::select_page(int index)
{
    if (m_pages.empty() || index < 0 || static_cast<std::size_t>(index) >= m_pages.size())
        return std::nullopt;
    make_current(index);
    return "Page " + std::to_string(index + 1) + " selected • Source preserved";
}

std::optional<std::string> DocumentSession::reset_current()
{
    if (m_pages.empty())
        return std::nullopt;
    make_current(m_page_index);
    return "Current page restored to original source.";
}

std::string DocumentSession::clear()
{
    m_pages.clear();
    m_path.reset();
    m_page_index = 0;
    m_source.reset();
    m_working.reset();
    return "Cleared • Ready for a new document";
}

std::optional<std::string> DocumentSession::crop(imaging::Box box)
{
    if (!m_working)
        return std::nullopt;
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
    m_working = std::move(resized).value();
    return "Resized • " + size_text(*m_working);
}

std::vector<std::string> DocumentSession::page_labels() const
{
    return doc_resize::page_labels(m_pages.size());
}

std::string DocumentSession::file_label() const
{
    if (!m_path)
        return "No document loaded";
    return util::utf8_of(util::path_from_utf8(*m_path).filename());
}

std::string DocumentSession::page_count_label() const
{
    return std::to_string(m_pages.size()) + " page(s)";
}

} // namespace doc_resize
