#pragma once
// The document resizer's document: its untouched pages (rendered when chosen), the current page as
// rendered and its edited working copy. Edits change only the working copy, so choosing a page or resetting it
// brings the page back as it was loaded. The window shows this state and reports the texts returned.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "pdf/page_cache.hpp"
#include "util/result.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace doc_resize {

// Why an export is refused when the operator's crop left nothing but white paper on a PDF's page. A
// picture the operator opened is his own, pale or white: it is exported as it stands.
inline constexpr const char* BLANK_PAGE_TEXT = "The page as cropped holds nothing but blank paper: there is nothing to save.";

class DocumentSession {
public:
    // Hands slow work (opening a file, drawing a page; never Tk) to the window, which runs it on a
    // worker while it waits; the session changes only after the work is done.
    using Runner = std::function<void(const std::function<void()>&)>;

    // Opens `path` and makes its first page current; on failure the earlier document stays as it was.
    // A PDF page that renders blank is refused as damaged; a picture is taken whenever it decodes,
    // however pale. The text returned is the status line's report.
    util::Result<std::string> load(const std::string& path, const Runner& run = {});
    // Installs an opened document (at least one page), as a load does; fails, changing nothing, when
    // its first page cannot be shown.
    util::Result<std::string> install(std::string path, pdf::PageCache pages);

    // Whether the document has a page `index`.
    bool has_page(int index) const { return index >= 0 && index < page_count(); }
    // Makes page `index` current afresh (its edits dropped), rendering it when it is not kept. A page
    // that cannot be shown fails with the engine's page failure, and the current page stays as it
    // was, edits and all; so does a page that does not exist.
    util::Result<std::string> select_page(int index, const Runner& run = {});
    // The current page as loaded; nothing without a document.
    std::optional<std::string> reset_current();
    std::string clear();

    // Edits of the working copy; nothing without a document. A crop box is held to the image.
    std::optional<std::string> crop(imaging::Box box);
    std::optional<std::string> rotate_quarter();
    util::Result<std::string> resize(imaging::Size size);

    bool loaded() const { return m_source != nullptr; }
    // Whether the document is a picture the operator opened (a JPEG or PNG), not a PDF's page.
    bool from_image() const { return m_from_image; }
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
    bool m_from_image = false;
    std::shared_ptr<const imaging::Image> m_source; // the current page as rendered, never edited
    std::optional<imaging::Image> m_working;
};

} // namespace doc_resize
