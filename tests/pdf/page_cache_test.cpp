// Pages drawn when asked for: real PDFs written by the test, each page a colour of its own at its
// corner, so that a page handed back can be told from another by its pixels.
#include "pdf/page_cache.hpp"

#include "imaging/geometry.hpp"
#include "pdf_fixtures.hpp"

#include <gtest/gtest.h>

namespace {

// Page i is 100 × 100 points, its lower-left quarter filled with red of value step × i (up to 255).
std::string shaded_pages(int count, int step = 1, double width = 100)
{
    std::vector<pdf_fixtures::Page> pages;
    for (int i = 0; i < count; ++i) {
        pdf_fixtures::Page page;
        page.media_box = { 0, 0, width, 100 };
        page.fills.push_back({ { 0, 0, 50, 50 }, step * i / 255.0, 0, 0 });
        pages.push_back(page);
    }
    return pdf_fixtures::build_pdf(pages);
}

pdf::Document opened(const std::string& bytes)
{
    auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    auto document = pdf::Document::open(span);
    EXPECT_TRUE(document.ok()) << document.message();
    return std::move(document).value();
}

int red_at_corner(const imaging::Image& page) { return page.pixel(2, page.height() - 3)[0]; }

constexpr std::size_t PAGE_BYTES = 100 * 100 * 3; // a page at scale 1

TEST(PageCache, APageIsDrawnWhenAskedForAndKeptWhileItFitsTheBudget)
{
    // Room for three pages at scale 1.
    pdf::PageCache cache(opened(shaded_pages(200)), [](pdf::PageSize) { return 1.0; }, 3 * PAGE_BYTES);
    EXPECT_EQ(cache.page_count(), 200);
    EXPECT_EQ(cache.render_count(), 0) << "opening draws nothing";
    for (int index : { 0, 150, 7, 150, 0, 42 }) {
        auto page = cache.page(index);
        ASSERT_TRUE(page.ok()) << page.message();
        EXPECT_NEAR(red_at_corner(**page), index, 1) << "page " << index + 1;
    }
    // 0, 150, 7 drawn; 150 and 0 kept; 42 drawn in place of the least recently asked for (7).
    EXPECT_EQ(cache.render_count(), 4);
    EXPECT_EQ(cache.kept_pages(), (std::vector<int> { 42, 0, 150 }));
    EXPECT_EQ(cache.kept_bytes(), 3 * PAGE_BYTES) << "the budget is filled to the byte";
}

TEST(PageCache, APageHeldByItsCallerOutlivesItsPlaceInTheCacheAndAnOversizedPageIsStillKept)
{
    // Scale 2 pages are four times the budget's unit: one alone is over a budget of two.
    pdf::PageCache cache(opened(shaded_pages(3, 50)), [](pdf::PageSize) { return 2.0; }, 2 * PAGE_BYTES);
    auto shown = cache.page(2);
    ASSERT_TRUE(shown.ok());
    EXPECT_EQ(cache.kept_pages(), (std::vector<int> { 2 })) << "the page asked for last is kept, whatever its size";
    auto next = cache.page(1);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(cache.kept_pages(), (std::vector<int> { 1 }));
    EXPECT_EQ((*shown)->width(), 200);
    EXPECT_NEAR(red_at_corner(**shown), 100, 1) << "the caller's page is whole after the cache let it go";
}

TEST(PageCache, TheScaleRuleSeesEachPageSize)
{
    std::vector<pdf_fixtures::Page> pages(2);
    pages[0].media_box = { 0, 0, 100, 100 };
    pages[1].media_box = { 0, 0, 300, 100 };
    pdf::PageCache cache(opened(pdf_fixtures::build_pdf(pages)), [](pdf::PageSize size) { return 600 / size.width; }, 1 << 20);
    for (int index : { 0, 1 }) {
        auto page = cache.page(index);
        ASSERT_TRUE(page.ok());
        EXPECT_EQ((*page)->width(), 600);
    }
}

TEST(PageCache, AFailedPageKeepsItsKindAndAMissingPageIsNoPage)
{
    std::vector<pdf_fixtures::Page> pages(2);
    pages[0].media_box = { 0, 0, 100, 100 };
    pages[1].media_box = { 0, 0, 14000, 14000 }; // 196 megapixels at scale 1, over the render bound
    pdf::PageCache cache(opened(pdf_fixtures::build_pdf(pages)), [](pdf::PageSize) { return 1.0; }, 1 << 20);
    auto large = cache.page(1);
    ASSERT_FALSE(large.ok());
    EXPECT_EQ(pdf::render_failure(large.error()), pdf::RenderFailure::TooLarge);
    EXPECT_EQ(cache.render_count(), 0);
    auto missing = cache.page(2);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(pdf::render_failure(missing.error()), pdf::RenderFailure::Other);
    EXPECT_TRUE(cache.page(0).ok());
}

TEST(PageCache, PagesAlreadyMadeAreAllKeptAndNeverDrawn)
{
    std::vector<imaging::Image> made;
    made.push_back(imaging::new_image(4, 3, imaging::Mode::RGB, { 1, 2, 3 }));
    made.push_back(imaging::new_image(5, 3, imaging::Mode::RGB, { 7, 8, 9 }));
    pdf::PageCache cache(std::move(made));
    EXPECT_EQ(cache.page_count(), 2);
    auto second = cache.page(1);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ((*second)->pixel(0, 0)[0], 7);
    EXPECT_TRUE(cache.page(0).ok());
    EXPECT_FALSE(cache.page(2).ok());
    EXPECT_EQ(cache.kept_pages().size(), 2u);
    EXPECT_EQ(cache.render_count(), 0);
}

} // namespace
