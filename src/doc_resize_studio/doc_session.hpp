#pragma once
// The document resizer's document: its untouched pages (rendered when chosen), the current page as
// rendered and its edited working copy. Edits change only the working copy, so choosing a page or resetting it
// brings the page back as it was loaded. The window shows this state and reports the texts returned.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "pdf/page_cache.hpp"
#include "util/result.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace doc_resize {

// Why a picture without a single dark pixel is refused on opening: a damaged or half-downloaded
// file often decodes as plain white, and plain white must never be resized and saved as a document.
inline constexpr const char* BLANK_IMAGE_TEXT = "No content was found in the image. The file may be damaged or not fully downloaded.";

// Why an export is refused when the operator's crop left nothing but white paper on the page.
inline constexpr const char* BLANK_PAGE_TEXT = "The page as cropped holds nothing but blank paper: there is nothing to save.";

class DocumentSession {
public:
    // Opens `path` and makes its first page current; on failure the earlier document stays as it was.
    // An image without ink is refused with BLANK_IMAGE_TEXT, as a blank page of a PDF is.
    // The text returned is the status line's report.
    util::Result<std::string> load(const std::string& path);
    // Installs an opened document (at least one page), as a load does; fails, changing nothing, when
    // its first page cannot be shown.
    util::Result<std::string> install(std::string path, pdf::PageCache pages);

    // Whether the document has a page `index`.
    bool has_page(int index) const { return index >= 0 && index < page_count(); }
    // Makes page `index` current afresh (its edits dropped), rendering it when it is not kept. A page
    // that cannot be shown fails with the engine's page failure, and the current page stays as it
    // was, edits and all; so does a page that does not exist.
    util::Result<std::string> select_page(int index);
    // The current page as loaded; nothing without a document.
    std::optional<std::string> reset_current();
    std::string clear();

    // Edits of the working copy; nothing without a document. A crop box is held to the image.
    std::optional<std::string> crop(imaging::Box box);
    std::optional<std::string> rotate_quarter();
    util::Result<std::string> resize(imaging::Size size);

    bool loaded() const { return m_source != nullptr; }
    int page_count() const { return m_pages ? m_pages->page_count() : 0; }
    // The document's pages as rendered so far, for tests and benchmarks; none without a document.
    const pdf::PageCache* page_cache() const { return m_pages ? &*m_pages : nullptr; }
    const std::optional<std::string>& path() const { return m_path; }
    int page_index() const { return m_page_index; }
    const imaging::Image* source() const { return m_source.get(); }
    const imaging::Image* working() const { return m_working ? &*m_working : nullptr; }
    std::vector<std::string> page_labels() const;
    std::string file_label() const;
    std::string page_count_label() const;

private:
    std::optional<pdf::PageCache> m_pages;
    std::optional<std::string> m_path;
    int m_page_index = 0;
    std::shared_ptr<const imaging::Image> m_source; // the current page as rendered, never edited
    std::optional<imaging::Image> m_working;
};

} // namespace doc_resize
