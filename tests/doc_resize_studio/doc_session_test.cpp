/*
 * Exercises the document session without a window: pages are loaded, chosen, cropped, turned,
 * resized, reset and cleared, and the status texts and pixels are compared. The rule behind most
 * checks is that the session holds a source page and a separate working copy; edits change the
 * copy, while choosing a page or resetting makes it afresh from the source. Calls that cannot be
 * carried out return an empty or failed result and leave the state alone. The tests share a small
 * coloured PDF, written anew on each call, and a byte comparison of images.
 */
#include "doc_resize_studio/doc_session.hpp"

#include "../pdf/pdf_fixtures.hpp"
#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"

#include <gtest/gtest.h>

#include "test_output.hpp"

#include <cstring>

namespace {

using doc_resize::DocumentSession;

// Three pages, each a different colour at its top-left corner, so pages can be told apart.
std::filesystem::path coloured_pdf()
{
    auto path = testing_support::test_output_folder("doc_resize_session") / "pages.pdf";
    std::vector<pdf_fixtures::Page> pages(3);
    const double colours[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    for (int i = 0; i < 3; ++i) {
        // The page is 200 × 100 points and comes out as 500 × 250 pixels, which is 2.5 pixels to a
        // point. The sizes and crop boxes expected below rest on this.
        pages[i].media_box = { 0, 0, 200, 100 };
        // PDF counts y upwards from the bottom edge, so a fill starting at y 50 on a page 100 high
        // lies in the upper half. Pixel (5, 5), counted from the top, therefore falls inside the
        // colour.
        pages[i].fills.push_back({ { 0, 50, 100, 100 }, colours[i][0], colours[i][1], colours[i][2] });
    }
    pdf_fixtures::write_file(path, pdf_fixtures::build_pdf(pages));
    return path;
}

// Size and mode are compared before the bytes, so memcmp runs just when both images hold the same
// number of them; a.byte_size() would otherwise reach past a smaller b.
bool same_pixels(const imaging::Image& a, const imaging::Image& b)
{
    return a.width() == b.width() && a.height() == b.height() && a.mode() == b.mode()
        && std::memcmp(a.data(), b.data(), a.byte_size()) == 0;
}

TEST(DocResizeSession, LoadChooseAndResetKeepThePagesUntouched)
{
    DocumentSession session;
    auto loaded = session.load(coloured_pdf().string());
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(*loaded, "Loaded • 3 page(s) • Source file remains unchanged");
    EXPECT_EQ(session.page_labels(), (std::vector<std::string> { "Page 1", "Page 2", "Page 3" }));
    EXPECT_EQ(session.file_label(), "pages.pdf");
    EXPECT_EQ(session.page_count_label(), "3 page(s)");
    ASSERT_NE(session.working(), nullptr);
    EXPECT_EQ(session.working()->width(), 500);
    // Different buffers show that the working page is a copy of its own, so an edit cannot reach
    // the source.
    EXPECT_NE(session.working()->data(), session.source()->data());

    // Right and bottom are exclusive: 347 - 10 gives 337 and 241 - 10 gives 231.
    EXPECT_EQ(session.crop({ 10, 10, 347, 241 }), "Crop applied • 337 × 231px");
    EXPECT_EQ(session.rotate_quarter(), "Rotated 90°");
    // The index counts from 0 while the text counts from 1. Moving to page 2 and back drops the
    // crop and the turn made on page 1, which is why its width is 500 again below.
    EXPECT_EQ(session.select_page(1).value(), "Page 2 selected • Source preserved");
    EXPECT_EQ(session.working()->pixel(5, 5)[1], 255); // page 2 is green at its corner
    EXPECT_EQ(session.select_page(0).value(), "Page 1 selected • Source preserved");
    // A deep copy, because the resize and reset that follow change the working page it is compared
    // with.
    const imaging::Image first = session.working()->copy();
    EXPECT_EQ(first.width(), 500);
    EXPECT_EQ(first.pixel(5, 5)[0], 255); // page 1 is red at its corner

    ASSERT_TRUE(session.resize({ 40, 30 }).ok());
    EXPECT_EQ(session.reset_current(), "Current page restored to original source.");
    EXPECT_TRUE(same_pixels(*session.working(), first));
    // With three pages the valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(session.select_page(3).ok());
    EXPECT_FALSE(session.select_page(-1).ok());

    // A failed load leaves the document and its edits as they were.
    ASSERT_TRUE(session.crop({ 0, 0, 100, 100 }).has_value());
    EXPECT_FALSE(session.load("/no/such/notes.txt").ok());
    EXPECT_FALSE(session.load("/no/such/file.pdf").ok());
    // 100 is the width left by the crop just before the failed loads, so the edit survived as well
    // as the document.
    EXPECT_EQ(session.working()->width(), 100);
    EXPECT_EQ(session.page_count(), 3);

    EXPECT_EQ(session.clear(), "Cleared • Ready for a new document");
    EXPECT_EQ(session.page_count(), 0);
    EXPECT_TRUE(session.page_labels().empty());
    EXPECT_EQ(session.page_count_label(), "0 page(s)");
    EXPECT_EQ(session.page_cache(), nullptr) << "the document is let go";
}

// A JPEG or PNG that decodes to plain white (a blank form, a faint scan) is the operator's own picture:
// it opens to be resized, as the photo resizer takes it. Only a PDF page rendered blank is refused.
TEST(DocResizeSession, AnImageWithoutInkOpensAsAPicture)
{
    DocumentSession session;
    // Starting from a PDF makes the flag go from false to true and back to false, so a value left
    // over from the previous load would be noticed.
    ASSERT_TRUE(session.load(coloured_pdf().string()).ok());
    EXPECT_FALSE(session.from_image());
    const auto dir = coloured_pdf().parent_path();
    imaging::Image white(120, 80, imaging::Mode::RGB);
    // In RGB all bytes at 255 are plain white, a picture with no ink at all.
    std::fill(white.data(), white.data() + white.byte_size(), 255);
    ASSERT_TRUE(imaging::save_jpeg(white, (dir / "blank scan.jpg").string(), {}).ok());
    ASSERT_TRUE(imaging::save_png(white, (dir / "blank.png").string()).ok());
    for (const char* name : { "blank scan.jpg", "blank.png" }) {
        util::Result<std::string> loaded = session.load((dir / name).string());
        ASSERT_TRUE(loaded.ok()) << name << ": " << loaded.message();
        // One page, not four: a load replaces the three PDF pages instead of adding to them.
        EXPECT_EQ(session.page_count(), 1) << name;
        EXPECT_EQ(session.file_label(), name);
        EXPECT_TRUE(session.from_image()) << name;
        ASSERT_NE(session.working(), nullptr);
        EXPECT_EQ(session.working()->width(), 120) << name;
    }
    ASSERT_TRUE(session.load(coloured_pdf().string()).ok());
    EXPECT_FALSE(session.from_image()) << "a PDF after a picture";
}

// A box reaching past the page is held to it; a box with nothing inside it changes nothing.
TEST(DocResizeSession, CropsAreHeldToThePage)
{
    // The second box shows the clamping: right 600 is held to 500 and bottom 900 to 250, leaving
    // 50 × 50. The last three have no width, no height, or lie wholly to the right of the page, so
    // they give no status and the full page stays.
    const struct {
        imaging::Box box;
        std::optional<std::string> status;
        imaging::Box kept; // the part of the 500 × 250 page the working copy holds after
    } cases[] = {
        { { -10, -10, 50, 40 }, "Crop applied • 50 × 40px", { 0, 0, 50, 40 } },
        { { 450, 200, 600, 900 }, "Crop applied • 50 × 50px", { 450, 200, 500, 250 } },
        { { 50, 0, 50, 100 }, std::nullopt, { 0, 0, 500, 250 } },
        { { 0, 60, 100, 60 }, std::nullopt, { 0, 0, 500, 250 } },
        { { 520, 0, 600, 100 }, std::nullopt, { 0, 0, 500, 250 } },
    };
    DocumentSession session;
    ASSERT_TRUE(session.load(coloured_pdf().string()).ok());
    const imaging::Image page = session.source()->copy();
    // The table is written for a 500 × 250 page, so a different rendered size stops the test here.
    ASSERT_EQ(page.width(), 500);
    ASSERT_EQ(page.height(), 250);
    for (const auto& c : cases) {
        // Without the reset the crops would add up: after the first case just 50 × 40 pixels
        // remain, and the second box would lie outside them.
        session.reset_current();
        EXPECT_EQ(session.crop(c.box), c.status) << c.box.left << "," << c.box.top;
        auto expected = imaging::crop(page, c.kept);
        ASSERT_TRUE(expected.ok());
        EXPECT_TRUE(same_pixels(*session.working(), *expected)) << c.box.left << "," << c.box.top;
    }
}

TEST(DocResizeSession, RotationTurnsCounterClockwiseAndFourGiveThePageBack)
{
    DocumentSession session;
    imaging::Image page(3, 2, imaging::Mode::RGB);
    // The 18 bytes run from 0 to 187 in steps of 11 without wrapping, so no two pixels are alike
    // and a misplaced one shows.
    for (std::size_t i = 0; i < page.byte_size(); ++i)
        page.data()[i] = static_cast<std::uint8_t>(i * 11);
    std::vector<imaging::Image> pages;
    // The session gets a copy, and the original stays here to compare with.
    pages.push_back(page.copy());
    ASSERT_TRUE(session.install("a.png", pdf::PageCache(std::move(pages))).ok());
    ASSERT_TRUE(session.rotate_quarter().has_value());
    // This refers to the session's own image, so it is read before the further turns below change
    // that image.
    const auto& turned = *session.working();
    ASSERT_EQ(turned.width(), 2);
    ASSERT_EQ(turned.height(), 3);
    // Pixel (x, y) of the turned page comes from (2 - y, x) of the original. Its top-left pixel is
    // the old top-right one, (2, 0), which makes the turn counter-clockwise.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(std::memcmp(turned.pixel(x, y), page.pixel(3 - 1 - y, x), 3), 0) << x << "," << y;
    // With the turn above these make four quarters, and the bytes must match exactly since a
    // quarter turn just moves pixels.
    for (int i = 0; i < 3; ++i)
        session.rotate_quarter();
    EXPECT_TRUE(same_pixels(*session.working(), page));
}

// An empty session refuses edits without failing, and its labels still have text to show. Clearing
// it is allowed and gives the same status as clearing a loaded document.
TEST(DocResizeSession, WithoutADocumentNothingHappens)
{
    DocumentSession session;
    EXPECT_FALSE(session.select_page(0).ok());
    EXPECT_FALSE(session.reset_current().has_value());
    EXPECT_FALSE(session.crop({ 0, 0, 50, 50 }).has_value());
    EXPECT_FALSE(session.rotate_quarter().has_value());
    EXPECT_FALSE(session.resize({ 10, 10 }).ok());
    EXPECT_EQ(session.clear(), "Cleared • Ready for a new document");
    EXPECT_EQ(session.file_label(), "No document loaded");
    EXPECT_EQ(session.page_count_label(), "0 page(s)");
    EXPECT_FALSE(session.path().has_value());
}

} // namespace
