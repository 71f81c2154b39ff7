#pragma once
// The pages of a document drawn when a tool shows them, not when it opens the document.
//
// A tool that drew every page at open made the operator wait for the last page before seeing the
// first, and held them all: a 100-page PDF took seconds and a gigabyte. Here a page is drawn when it
// is asked for, at the scale the tool's rule gives its size; the page asked for last is always kept,
// and pages shown before it stay as long as all the kept pages fit in the tool's byte budget, the
// least recently shown going first. Opening costs one page, and memory does not grow with the page
// count. An image file opened as a document of one page comes in as pages already made; those are
// always kept.
//
// The document stays open while the cache lives (its file too), so a later page is read from the
// same file the operator chose. Like Document, a cache is used on one thread at a time.
#include "imaging/image.hpp"
#include "pdf/document.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace pdf {

class PageCache {
public:
    // The scale a page of this size is drawn at.
    using ScaleRule = std::function<double(PageSize)>;

    // Pages of `document`, drawn at `scale` of their size; kept pages add up to at most
    // `byte_budget` bytes, the page asked for last always kept whatever its size.
    PageCache(Document document, ScaleRule scale, std::size_t byte_budget);
    // Pages already made (at least one), all kept.
    explicit PageCache(std::vector<imaging::Image> pages);

    PageCache(PageCache&&) noexcept;
    PageCache& operator=(PageCache&&) noexcept;
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;
    ~PageCache();

    int page_count() const;
    // Page `index`, kept from before or drawn now; fails as Document::render does (a RenderFailure
    // in the error). Kept pages may be dropped to make room before the page is drawn, also when the
    // drawing then fails. The image is shared with the caller, who may hold it past the cache
    // dropping it: the page a tool shows stays valid until the tool lets it go.
    util::Result<std::shared_ptr<const imaging::Image>> page(int index);

    // What the cache holds, for tests and benchmarks: the pages kept, most recently asked for
    // first; their bytes; how many pages were drawn since it was made.
    std::vector<int> kept_pages() const;
    std::size_t kept_bytes() const;
    int render_count() const { return m_renders; }

private:
    struct Kept {
        int index = 0;
        std::shared_ptr<const imaging::Image> image;
    };
    void make_room(std::size_t coming);

    std::optional<Document> m_document;
    ScaleRule m_scale;
    std::size_t m_budget = 0;
    int m_page_count = 0;
    std::list<Kept> m_kept; // most recently asked for first
    int m_renders = 0;
};

} // namespace pdf
