// Opening documents for the manual crop studio: real PDFs written by the test (protected ones
// through qpdf), a JPEG with an EXIF turn and a PNG with alpha.
#include "../pdf/pdf_fixtures.hpp"
#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "manual_crop_studio/crop_loading.hpp"
#include "util/utf8.hpp"

#include <gtest/gtest.h>

using namespace manual_crop;

namespace {

// The one fill is what keeps such a page from counting as blank, which open_pdf would refuse if no
// page had ink. The default size is A4 in points. On the 200 × 100 page used below the fill runs
// past the edges, but it still leaves ink from (50, 50) on.
pdf_fixtures::Page inked_page(double width = 595, double height = 842)
{
    pdf_fixtures::Page page;
    page.media_box = { 0, 0, width, height };
    page.fills.push_back({ { 50, 50, 250, 180 }, 0.1, 0.2, 0.6 });
    return page;
}

// A JPEG of a 60 × 40 picture whose EXIF orientation says "turn 90°", written with exiftool-free bytes:
// an APP1 segment put in front of the encoder's own.
std::vector<std::uint8_t> jpeg_with_orientation(int orientation)
{
    auto jpeg = imaging::encode_jpeg(imaging::new_image(60, 40, imaging::Mode::RGB, { 200, 30, 30 }));
    std::vector<std::uint8_t> bytes = *jpeg;
    // The length field 0x0022 is 34: it counts itself and everything after it but not the two
    // marker bytes in front, so 36 bytes in all. Adding or removing a byte here means changing
    // that field too, or a decoder looks for the next segment in the wrong place.
    const std::vector<std::uint8_t> app1 { 0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
        0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0 };
    // A JPEG has to begin with its two-byte start marker, so the segment goes in at offset 2,
    // right behind it.
    bytes.insert(bytes.begin() + 2, app1.begin(), app1.end());
    return bytes;
}

} // namespace

TEST(CropLoading, OnlyPdfJpegAndPngAreAcceptedByTheirExtensionInAnyCase)
{
    struct Case {
        const char* path;
        // Empty stands for a refused path.
        std::optional<DocumentKind> kind;
    } cases[] = {
        { "/x/CARD.PDF", DocumentKind::Pdf }, { "C:\\x\\a.JPEG", DocumentKind::Image }, { "a.Png", DocumentKind::Image },
        { "photo.jpg", DocumentKind::Image }, { "a.webp", std::nullopt }, { "a.bmp", std::nullopt }, { "a.txt", std::nullopt },
        { "/x/noext", std::nullopt }, { "/x/.pdf", std::nullopt }, { "/x/..pdf", std::nullopt },
        { "/x/..b.pdf", DocumentKind::Pdf }, { "/x.pdf/name", std::nullopt },
    };
    // The dotted names fix where an extension begins: dots at the very start of a name do not open
    // one, so ".pdf" and "..pdf" are refused while "..b.pdf" is accepted. A dot in a folder's
    // name, as in "/x.pdf/name", does not count either.
    for (const Case& c : cases) {
        auto kind = document_kind(c.path);
        // Turning the result into an optional checks acceptance and kind in one comparison,
        // without reading the value of a refused path.
        EXPECT_EQ(kind.ok() ? std::optional(*kind) : std::nullopt, c.kind) << c.path;
        if (!kind.ok()) {
            EXPECT_EQ(kind.message(), INVALID_FORMAT_TEXT);
        }
    }
    // The backslash separates folders here whatever platform the test runs on.
    EXPECT_EQ(base_name("C:\\Users\\x\\card.pdf"), "card.pdf");
}

TEST(CropLoading, ALongFileNameIsShownByItsStartAndItsEnd)
{
    // This name sits exactly on the limit and is shown whole. One more letter makes 41, and the
    // name is cut to 19 code points, the ellipsis and the last 20, which is 40 again.
    const std::string forty = "Aadhaar of Ramesh Kumar Sharma copy1.pdf"; // 40 code points
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        { "card.pdf", "card.pdf" },
        { forty, forty },
        { forty + "x", "Aadhaar of Ramesh K…ar Sharma copy1.pdfx" },
        // Devanagari counts by code point and is never cut inside a character.
        { "आधार कार्ड डाउनलोड किया गया दस्तावेज़ की प्रति संख्या दो.pdf", "आधार कार्ड डाउनलोड … प्रति संख्या दो.pdf" },
        { std::string(300, 'a') + ".png", std::string(19, 'a') + "…" + std::string(16, 'a') + ".png" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_file_name(c.name), c.shown) << c.name;
        // The length is counted in code points, not bytes: the ellipsis alone takes three bytes in
        // UTF-8, so a byte count would reject names that are short enough.
        EXPECT_LE(utf8::length(shown_file_name(c.name)), SHOWN_NAME_MAX) << c.name;
    }
}

TEST(CropLoading, APdfOpensWithItsFirstPageDrawnAndEveryOtherIsDrawnToAbout3500PixelsWhenShown)
{
    pdf_fixtures::TempDir dir;
    pdf_fixtures::write_file(dir / "three.pdf", pdf_fixtures::build_pdf({ inked_page(), inked_page(200, 100), inked_page(842, 595) }));
    PdfPages result = open_pdf((dir / "three.pdf").string(), std::nullopt);
    // Two results are checked in turn: the outcome tells whether the reader could open the file,
    // and pages tells whether what it opened can be used. Both must hold before pages is
    // dereferenced.
    ASSERT_EQ(result.opening.outcome, PdfOpening::Opened);
    ASSERT_TRUE(result.pages.ok()) << result.pages.message();
    pdf::PageCache& pages = *result.pages;
    ASSERT_EQ(pages.page_count(), 3);
    // Counted before the loop below, since asking for the other pages draws them and raises the
    // count.
    EXPECT_EQ(pages.render_count(), 1) << "only the first page is drawn at open";
    // An A4 page is scaled by 3500 / 842 ≈ 4.157 pixels a point, which takes 595 to about 2473.3
    // and, rounded up, 2474. The 200 × 100 page would need 17.5 pixels a point to reach 3500 and
    // is drawn at 4.5 instead, giving 900 × 450.
    const imaging::Size expected[] = { { 2474, 3500 }, { 900, 450 }, { 3500, 2474 } };
    for (int index = 0; index < 3; ++index) {
        auto page = pages.page(index);
        ASSERT_TRUE(page.ok()) << page.message();
        EXPECT_EQ((*page)->width(), expected[index].width) << index;
        EXPECT_EQ((*page)->height(), expected[index].height) << index;
    }
}

// "There is no limit on the page count": a long document opens in the time and the memory of one page.
TEST(CropLoading, ALongDocumentOpensWithOnePageDrawnAndKeepsNoMoreThanItsBudget)
{
    pdf_fixtures::TempDir dir;
    pdf_fixtures::write_file(dir / "long.pdf", pdf_fixtures::build_pdf(std::vector<pdf_fixtures::Page>(240, inked_page())));
    PdfPages result = open_pdf((dir / "long.pdf").string(), std::nullopt);
    ASSERT_TRUE(result.pages.ok()) << result.pages.message();
    pdf::PageCache& pages = *result.pages;
    EXPECT_EQ(pages.page_count(), 240);
    EXPECT_EQ(pages.render_count(), 1);
    // The jumps go back and forth, so the cache cannot rely on pages being asked for in order. The
    // last index, 57, is the one expected at the front of the kept pages below.
    for (int index : { 239, 120, 3, 200, 57 })
        ASSERT_TRUE(pages.page(index).ok()) << index;
    // The budget alone would also be met by a cache that keeps nothing, which is why the next
    // check asks for at least two pages.
    EXPECT_LE(pages.kept_bytes(), PAGE_BUDGET_BYTES);
    EXPECT_GE(pages.kept_pages().size(), 2u) << "a few pages shown last stay";
    EXPECT_EQ(pages.kept_pages().front(), 57);
}

TEST(CropLoading, OnlyALockedPdfAsksForAPasswordAndAWrongOneIsToldApart)
{
    pdf_fixtures::TempDir dir;
    pdf_fixtures::write_file(dir / "plain.pdf", pdf_fixtures::build_pdf({ inked_page() }));
    // The first of the two passwords is the one the test opens the file with; the second is
    // different, so the two cannot be mixed up.
    pdf_fixtures::encrypt(dir / "plain.pdf", dir / "locked.pdf", pdf_fixtures::Cipher::Aes256, "RAVI1990", "owner-RAVI1990");
    pdf_fixtures::write_file(dir / "damaged.pdf", "%PDF-1.7\n1 0 obj << /Type /Catalog >>\n\x01\x02 garbage\n%%EOF");
    // Plain text under a .pdf name, without even a PDF header.
    pdf_fixtures::write_file(dir / "letter.pdf", "Dear citizen, your card is attached.\n");
    const std::string locked = (dir / "locked.pdf").string();

    EXPECT_EQ(open_pdf(locked, std::nullopt).opening.outcome, PdfOpening::NeedsPassword);
    // One digit away from the right password. It must not end as NeedsPassword, or a user who
    // typed something would be asked as if nothing had been typed.
    EXPECT_EQ(open_pdf(locked, "RAVI1991").opening.outcome, PdfOpening::WrongPassword);
    PdfPages unlocked = open_pdf(locked, "RAVI1990");
    EXPECT_EQ(unlocked.opening.outcome, PdfOpening::Opened);
    EXPECT_TRUE(unlocked.pages.ok());
    // The third name is never written, so a file that does not exist is covered too. None of the
    // three may end in a request for a password.
    for (const char* name : { "damaged.pdf", "letter.pdf", "missing.pdf" }) {
        PdfPages failed = open_pdf((dir / name).string(), std::nullopt);
        EXPECT_EQ(failed.opening.outcome, PdfOpening::Failed) << name;
        // The reader's own reason, not the text of another failure (the damaged file reads as one
        // without pages).
        auto reader = pdf::Document::open(dir / name, std::nullopt);
        ASSERT_FALSE(reader.ok()) << name;
        EXPECT_EQ(failed.opening.message, reader.message()) << name;
    }
}

TEST(CropLoading, ADocumentWhiteOnEveryPageIsRefusedByNameAndABlankPageAmongInkedOnesIsNoDamage)
{
    pdf_fixtures::TempDir dir;
    // A page without fills is drawn white all over.
    pdf_fixtures::Page empty;
    empty.media_box = { 0, 0, 595, 842 };
    struct Case {
        const char* what;
        std::vector<pdf_fixtures::Page> pages;
        // Whether pages are handed out, not whether the reader opens the file: the outcome is
        // Opened in all three cases, and blankness shows only in pages.
        bool opens;
    } cases[] = {
        { "blank throughout", { empty, empty, empty }, false },
        { "a blank back page", { inked_page(), empty }, true },
        { "a blank cover", { empty, empty, inked_page() }, true },
    };
    // Each case writes over the same file. The result of the case before is declared inside the
    // loop, so it is gone by then.
    for (const Case& c : cases) {
        pdf_fixtures::write_file(dir / "doc.pdf", pdf_fixtures::build_pdf(c.pages));
        PdfPages result = open_pdf((dir / "doc.pdf").string(), std::nullopt);
        ASSERT_EQ(result.opening.outcome, PdfOpening::Opened) << c.what;
        EXPECT_EQ(result.pages.ok(), c.opens) << c.what;
        if (!c.opens) {
            EXPECT_EQ(result.pages.message(), BLANK_DOCUMENT_TEXT) << c.what;
        }
    }
    // A document with no pages fails at opening with a message of its own, and is not reported as
    // a blank one.
    pdf_fixtures::write_file(dir / "no_pages.pdf", pdf_fixtures::build_pdf({}));
    PdfPages none = open_pdf((dir / "no_pages.pdf").string(), std::nullopt);
    EXPECT_EQ(none.opening.outcome, PdfOpening::Failed);
    EXPECT_EQ(none.opening.message, "The document has no pages.");
}

TEST(CropLoading, ARenderErrorBlamesTheMemoryOnlyWhenTheMemoryRanOut)
{
    struct Case {
        pdf::RenderFailure failure;
        std::string detail;
    } cases[] = {
        { pdf::RenderFailure::OutOfMemory, MEMORY_OVERLOAD_TEXT },
        { pdf::RenderFailure::TooLarge, "Page 4 render failed: why" },
        { pdf::RenderFailure::DamagedContent, "Page 4 render failed: why" },
        { pdf::RenderFailure::TooSlow, "Page 4 render failed: why" },
    };
    // The failure kind travels as the error's integer code, and the PdfRender domain says how to
    // read it. The page index counts from 0 and the text from 1, so index 3 becomes "Page 4".
    for (const Case& c : cases)
        EXPECT_EQ(render_failure_detail(3, util::Error { "why", static_cast<int>(c.failure), util::ErrorDomain::PdfRender }), c.detail);
    // An error without a kind or domain still gets the page's text and is not taken for a lack of
    // memory.
    EXPECT_EQ(render_failure_detail(0, util::Error { "why" }), "Page 1 render failed: why");
}

TEST(CropLoading, APageDrawnFromDamagedContentIsARenderErrorNeverAWhitePage)
{
    using namespace pdf_fixtures::damage;
    pdf_fixtures::TempDir dir;
    const std::string whole = pdf_fixtures::build_pdf({ inked_page(), inked_page() });
    pdf_fixtures::write_file(dir / "plain.pdf", whole);
    pdf_fixtures::encrypt(dir / "plain.pdf", dir / "locked.pdf", pdf_fixtures::Cipher::Aes256, "RAVI1990", "owner");
    // The encrypted file is read back because the damage is done to bytes in memory.
    const std::string locked = pdf_fixtures::read_file(dir / "locked.pdf");
    // The first replacement is as long as the text it replaces, so the offsets and stream lengths
    // in the file stay right and only the drawing operator is broken. The third case has no
    // password because nothing in the file says it is encrypted any more.
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> password;
    } cases[] = {
        { "a broken content stream", replaced(whole, " re f\n", " re }\n"), std::nullopt },
        { "a page tree pointing at no page", without_page_object(whole), std::nullopt },
        { "an AES-256 file without its /Encrypt entry", without_encrypt(locked), std::nullopt },
        { "a third of an AES-256 file", cut_at(locked, 1.0 / 3), "RAVI1990" },
    };
    int refused_at_render = 0;
    for (const Case& c : cases) {
        pdf_fixtures::write_file(dir / "damaged.pdf", c.bytes);
        PdfPages result = open_pdf((dir / "damaged.pdf").string(), c.password);
        // The reader may turn a damaged file down before anything is drawn. That is accepted as
        // long as it is a plain failure and not a question about the password.
        if (result.opening.outcome != PdfOpening::Opened) {
            EXPECT_EQ(result.opening.outcome, PdfOpening::Failed) << c.what;
            continue;
        }
        ASSERT_FALSE(result.pages.ok()) << c.what;
        // Searching backwards from position 0 can only match at the start, so this asks whether
        // the message begins with the text.
        EXPECT_EQ(result.pages.message().rfind("Page 1 render failed: ", 0), 0u) << c.what << ": " << result.pages.message();
        ++refused_at_render;
    }
    // Without this count the test would pass even if all four files were refused at opening and no
    // damaged page ever reached the drawing.
    EXPECT_GE(refused_at_render, 3);
}

TEST(CropLoading, ImagesAreUsedAsStoredInRgb)
{
    pdf_fixtures::TempDir dir;
    const auto jpeg = jpeg_with_orientation(6);
    pdf_fixtures::write_file(dir / "turned.jpg", std::string(jpeg.begin(), jpeg.end()));
    auto turned = load_image_page((dir / "turned.jpg").string());
    ASSERT_TRUE(turned.ok()) << turned.message();
    EXPECT_EQ(turned->width(), 60) << "the EXIF turn is not applied";
    EXPECT_EQ(turned->height(), 40);
    // The general decoder does apply the turn and gives 40 across. This shows that the 60 above
    // comes from leaving the turn out, not from an EXIF segment nobody could read.
    auto upright = imaging::decode(jpeg);
    ASSERT_TRUE(upright.ok());
    EXPECT_EQ(upright->width(), 40) << "the file does carry the turn";

    // Fully transparent, so laying the picture over white or black would change its green from 200
    // to 255 or 0. Only dropping the alpha keeps 200.
    imaging::Image clear = imaging::new_image(30, 20, imaging::Mode::RGBA, { 10, 200, 10, 0 });
    ASSERT_TRUE(imaging::save_png(clear, (dir / "named.jpg").string()).ok());
    auto png = load_image_page((dir / "named.jpg").string());
    ASSERT_TRUE(png.ok()) << "a PNG named .jpg is read by its content";
    EXPECT_EQ(png->mode(), imaging::Mode::RGB);
    EXPECT_EQ(png->pixel(3, 3)[1], 200) << "alpha dropped, colours kept";

    // White paper, as a damaged or blank scan decodes, is no page.
    ASSERT_TRUE(imaging::save_jpeg(imaging::new_image(90, 60, imaging::Mode::RGB, { 255, 255, 255 }), (dir / "blank.jpg").string()).ok());
    auto blank = load_image_page((dir / "blank.jpg").string());
    ASSERT_FALSE(blank.ok());
    EXPECT_EQ(blank.message(), BLANK_DOCUMENT_TEXT);
}
