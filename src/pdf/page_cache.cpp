/*
 * Serves pages from a list ordered by last request. A hit in page() moves its entry to the front.
 * A miss asks the document for the page's size, turns that into a byte estimate through the scale
 * rule, drops entries from the back until the estimate fits, then renders and puts the result in
 * front. A cache built from finished images has no document, so a miss there is an error.
 */
#include "pdf/page_cache.hpp"

#include <algorithm>
#include <new>

namespace pdf {

// The page count is read through m_document because the parameter has been moved from by then;
// this relies on m_document being declared before m_page_count.
PageCache::PageCache(Document document, ScaleRule scale, std::size_t byte_budget)
    : m_document(std::move(document))
    , m_scale(std::move(scale))
    , m_budget(byte_budget)
    , m_page_count(m_document->page_count())
{
}

// The budget stays 0 but drops nothing: without a document, page() returns before it reaches
// make_room.
PageCache::PageCache(std::vector<imaging::Image> pages)
    : m_page_count(static_cast<int>(pages.size()))
{
    for (std::size_t index = 0; index < pages.size(); ++index)
        m_kept.push_back({ static_cast<int>(index), std::make_shared<const imaging::Image>(std::move(pages[index])) });
}

PageCache::PageCache(PageCache&&) noexcept = default;
PageCache& PageCache::operator=(PageCache&&) noexcept = default;
PageCache::~PageCache() = default;

int PageCache::page_count() const { return m_page_count; }

util::Result<std::shared_ptr<const imaging::Image>> PageCache::page(int index)
{
    auto kept = std::find_if(m_kept.begin(), m_kept.end(), [index](const Kept& item) { return item.index == index; });
    if (kept != m_kept.end()) {
        // splice relinks the node without copying or allocating, and does nothing when it is
        // already first.
        m_kept.splice(m_kept.begin(), m_kept, kept);
        return m_kept.front().image;
    }
    if (!m_document)
        return util::Error { "Page " + std::to_string(index + 1) + " does not exist; the document has "
                + std::to_string(m_page_count) + " page(s).",
            static_cast<int>(RenderFailure::Other), util::ErrorDomain::PdfRender };
    auto size = m_document->page_size(index);
    if (!size)
        return size.error();
    const double scale = m_scale(*size);
    // Room is made before the page is drawn, so that the new page and every kept one are never all
    // held at once beyond the budget.
    const PixelSize pixels = render_size(*size, scale);
    // Three bytes per pixel: 1000 × 2000 pixels ask for 6,000,000 bytes. Casting before
    // multiplying keeps the product out of int range limits.
    if (pixels.width > 0 && pixels.height > 0)
        make_room(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 3);
    auto drawn = m_document->render(index, scale);
    // The pages kept are our cache; what the renderer decoded to draw them is not needed twice.
    m_document->drop_cached();
    if (!drawn)
        return drawn.error();
    ++m_renders;
    try {
        m_kept.push_front({ index, std::make_shared<const imaging::Image>(std::move(drawn).value()) });
    } catch (const std::bad_alloc&) {
        return util::Error { "Not enough memory to render the page.", static_cast<int>(RenderFailure::OutOfMemory),
            util::ErrorDomain::PdfRender };
    }
    return m_kept.front().image;
}

void PageCache::make_room(std::size_t coming)
{
    // With a budget of 100, kept pages of 40 and 30 (last) and 50 coming, the sum of 120 drops the
    // 30 and 90 fits. An empty list ends the loop even when the new page alone exceeds the budget.
    while (!m_kept.empty() && kept_bytes() + coming > m_budget)
        m_kept.pop_back();
}

std::vector<int> PageCache::kept_pages() const
{
    std::vector<int> pages;
    for (const Kept& item : m_kept)
        pages.push_back(item.index);
    return pages;
}

std::size_t PageCache::kept_bytes() const
{
    std::size_t bytes = 0;
    for (const Kept& item : m_kept)
        bytes += item.image->byte_size();
    return bytes;
}

} // namespace pdf
