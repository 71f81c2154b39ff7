/*
 * Checks how a chosen path becomes pages to edit: the extension alone picks PDF or image, then the
 * content is opened by that kind's reader and refused with a message when it cannot be used. PDF
 * fixtures are written to disk, loaded with `load_document_pages` and then asked for single pages
 * through `document_page`, which renders on demand. Render counts and kept bytes show that opening
 * a document costs one page and that the cache stays within its budget. Fixture pages carry a
 * coloured fill unless blankness is the point, because a page with nothing on it is refused.
 */
#include "doc_resize_studio/doc_loading.hpp"

#include "../pdf/pdf_fixtures.hpp"
#include "imaging/codec.hpp"

#include <gtest/gtest.h>

#include "test_output.hpp"

namespace {

using doc_resize::DocumentKind;

std::filesystem::path output_dir()
{
    return testing_support::test_output_folder("doc_resize_loading");
}

// Rewrites the same file at each call, so a caller gets a fresh document but must not expect two
// calls to give two files. The three pages are identical, with the fixture's default page size.
std::filesystem::path three_page_pdf()
{
    auto path = output_dir() / "three.pdf";
    pdf_fixtures::Page page;
    page.fills.push_back({ { 0, 0, 100, 100 }, 1, 0, 0 });
    pdf_fixtures::write_file(path, pdf_fixtures::build_pdf({ page, page, page }));
    return path;
}

// This ending closes the load errors of a PDF; the error for a single page chosen later comes
// without it.
const std::string kInstallHint = "\n\nInstall PDFium if the PDF engine is missing.";

TEST(DocResizeLoading, KindByExtensionOnly)
{
    struct Case {
        const char* path;
        std::optional<DocumentKind> kind;
    };
    // Case does not matter, and only the last path component counts: "/a.pdf/noextension" has a
    // dot in its folder but no extension of its own.
    const Case cases[] = {
        { "/a/scan.PDF", DocumentKind::Pdf },
        { "photo.JPEG", DocumentKind::Image },
        { "photo.Png", DocumentKind::Image },
        { "C:/x.y/photo.jpg", DocumentKind::Image },
        { "photo.bmp", std::nullopt },
        { "photo.webp", std::nullopt },
        { "notes.txt", std::nullopt },
        { "noextension", std::nullopt },
        { "/a.pdf/noextension", std::nullopt },
        { ".pdf", std::nullopt }, // a leading dot names the file, not its kind
        { "/a/..pdf", std::nullopt }, // nor do two
        { "/a/..b.pdf", DocumentKind::Pdf },
    };
    for (const auto& c : cases) {
        auto kind = doc_resize::document_kind(c.path);
        EXPECT_EQ(kind.ok(), c.kind.has_value()) << c.path;
        if (kind.ok()) {
            EXPECT_EQ(*kind, *c.kind) << c.path;
        } else {
            EXPECT_EQ(kind.message(), "Only PDF, JPG, JPEG and PNG files are supported.");
        }
    }
}

TEST(DocResizeLoading, APdfOpensWithItsFirstPageAndEveryPageIsRenderedAtTwoAndAHalfWhenChosen)
{
    auto pages = doc_resize::load_document_pages(three_page_pdf().string());
    ASSERT_TRUE(pages.ok()) << pages.message();
    ASSERT_EQ(pages->page_count(), 3);
    EXPECT_EQ(pages->render_count(), 1) << "only the first page is rendered at open";
    // The pages are asked for out of order, so none can depend on the one before it. 1530 × 1980
    // pixels is 612 × 792 points multiplied by 2.5.
    for (int index : { 2, 0, 1 }) {
        auto page = doc_resize::document_page(*pages, index);
        ASSERT_TRUE(page.ok()) << page.message();
        EXPECT_EQ((*page)->width(), 1530);
        EXPECT_EQ((*page)->height(), 1980);
        EXPECT_EQ((*page)->mode(), imaging::Mode::RGB);
    }
    EXPECT_EQ(doc_resize::page_labels(3), (std::vector<std::string> { "Page 1", "Page 2", "Page 3" }));
}

TEST(DocResizeLoading, PdfFailuresNameTheEngineError)
{
    auto dir = output_dir();
    auto plain = three_page_pdf();
    auto locked = dir / "locked.pdf";
    pdf_fixtures::encrypt(plain, locked, pdf_fixtures::Cipher::Aes256, "user", "owner");
    // The name says PDF while the content is a JPEG. The extension sends it to the PDF engine,
    // which then reports a format error instead of the file being opened as an image.
    auto jpeg_as_pdf = dir / "photo.pdf";
    imaging::Image image(20, 10, imaging::Mode::RGB);
    ASSERT_TRUE(imaging::save_jpeg(image, jpeg_as_pdf.string()).ok());
    struct Case {
        std::filesystem::path path;
        const char* name;
    };
    const Case cases[] = {
        { locked, "Incorrect password error" },
        { jpeg_as_pdf, "Data format error" },
        { dir / "missing.pdf", "File access error" },
    };
    for (const auto& c : cases) {
        auto pages = doc_resize::load_document_pages(c.path.string());
        ASSERT_FALSE(pages.ok()) << c.path;
        EXPECT_EQ(pages.message(), "Unable to render this PDF.\n\nPDFium: Failed to load document (PDFium: "
                + std::string(c.name) + ")." + kInstallHint);
    }
}

// No bound on the page count: a long document opens with one page rendered and holds no more than
// its budget however many pages are chosen.
TEST(DocResizeLoading, ALongDocumentOpensWithOnePageAndKeepsNoMoreThanItsBudget)
{
    pdf_fixtures::Page page;
    // At scale 2.5 this page is roughly 1488 × 2105 pixels, about 9.4 MB in RGB, so 400 of them
    // held at once would take several gigabytes.
    page.media_box = { 0, 0, 595, 842 };
    page.fills.push_back({ { 0, 0, 100, 100 }, 1, 0, 0 });
    auto path = output_dir() / "long.pdf";
    pdf_fixtures::write_file(path, pdf_fixtures::build_pdf(std::vector<pdf_fixtures::Page>(400, page)));
    auto pages = doc_resize::load_document_pages(path.string());
    ASSERT_TRUE(pages.ok()) << pages.message();
    EXPECT_EQ(pages->page_count(), 400);
    EXPECT_EQ(pages->render_count(), 1);
    // Steps of 37 choose eleven pages, 0 to 370, spread over the document. At least three of them
    // must still be kept afterwards, so the budget is not met by simply dropping everything.
    for (int index = 0; index < 400; index += 37)
        ASSERT_TRUE(doc_resize::document_page(*pages, index).ok()) << index;
    EXPECT_LE(pages->kept_bytes(), doc_resize::kPageBudgetBytes);
    EXPECT_GE(pages->kept_pages().size(), 3u);
}

// A first page that cannot be read in full, or that renders with nothing on it, refuses the document
// by name, and a later one refuses itself when it is chosen: no blank page is ever there to resize
// and save.
TEST(DocResizeLoading, DamagedOrBlankPagesAreRefusedByName)
{
    using namespace pdf_fixtures::damage;
    auto dir = output_dir();
    pdf_fixtures::Page page;
    page.fills.push_back({ { 0, 0, 100, 100 }, 1, 0, 0 });
    const std::string plain = pdf_fixtures::build_pdf({ page, page });
    // Encryption works from one file to another, so the plain document has to be on disk before
    // the locked copy can be made from it.
    pdf_fixtures::write_file(dir / "two.pdf", plain);
    pdf_fixtures::encrypt(dir / "two.pdf", dir / "two-locked.pdf", pdf_fixtures::Cipher::Aes256, "user", "owner");
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason; // how the engine's page failure continues
    };
    // The broken stream swaps one character for another, which keeps the byte length and therefore
    // the offsets in the file valid: only the drawing operator is wrong, not the file's structure.
    const Case cases[] = {
        { "a blank first page", pdf_fixtures::build_pdf({ pdf_fixtures::Page {}, page }),
            "No content was found on page 1. The file may be damaged or not fully downloaded." },
        { "a broken content stream", replaced(plain, " re f\n", " re }\n"),
            "The file is damaged or incomplete: page 1 could not be read (" },
        { "an AES-256 file without its /Encrypt entry", without_encrypt(pdf_fixtures::read_file(dir / "two-locked.pdf")),
            "The file is damaged or incomplete: page 1 could not be read (" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pdf_fixtures::write_file(dir / "damaged.pdf", c.bytes);
        auto pages = doc_resize::load_document_pages((dir / "damaged.pdf").string());
        ASSERT_FALSE(pages.ok());
        // Two of the reasons stop at an opening bracket, after which the engine's own detail
        // follows. The start and the end of the message are therefore compared separately.
        const std::string start = "Unable to render this PDF.\n\nPDFium: Failed to load page.\n" + c.reason;
        EXPECT_EQ(pages.message().substr(0, start.size()), start) << pages.message();
        EXPECT_TRUE(pages.message().ends_with(kInstallHint)) << pages.message();
    }
    // With content on page 1 the document opens, and the blank second page is refused only when
    // asked for. Its message has neither the "Unable to render" heading nor the install hint.
    pdf_fixtures::write_file(dir / "blank-back.pdf", pdf_fixtures::build_pdf({ page, pdf_fixtures::Page {} }));
    auto opened = doc_resize::load_document_pages((dir / "blank-back.pdf").string());
    ASSERT_TRUE(opened.ok()) << opened.message();
    auto second = doc_resize::document_page(*opened, 1);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.message(), "Failed to load page.\nNo content was found on page 2. The file may be damaged or not fully downloaded.");
}

TEST(DocResizeLoading, ImagesByContentWithAlphaDropped)
{
    auto dir = output_dir();
    // A transparent pixel shows the colour it stores, not white.
    imaging::Image rgba(4, 3, imaging::Mode::RGBA);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            auto* p = rgba.pixel(x, y);
            p[0] = 10, p[1] = 200, p[2] = 30, p[3] = 0;
        }
    // The extension only admits the file as an image; the decoder goes by the content, so a PNG
    // under a .jpg name still opens.
    auto png_as_jpg = dir / "really_png.jpg";
    ASSERT_TRUE(imaging::save_png(rgba, png_as_jpg.string()).ok());
    auto pages = doc_resize::load_document_pages(png_as_jpg.string());
    ASSERT_TRUE(pages.ok()) << pages.message();
    ASSERT_EQ(pages->page_count(), 1);
    const auto& page = **pages->page(0);
    ASSERT_EQ(page.mode(), imaging::Mode::RGB);
    EXPECT_EQ(page.width(), 4);
    // The green value 200 survives although the pixel was fully transparent; blending over white
    // would have given 255.
    EXPECT_EQ(page.pixel(1, 1)[1], 200);

    auto garbage = dir / "garbage.png";
    pdf_fixtures::write_file(garbage, "not an image at all");
    EXPECT_FALSE(doc_resize::load_document_pages(garbage.string()).ok());
}

} // namespace
