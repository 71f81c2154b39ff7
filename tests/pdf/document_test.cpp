#include "imaging/codec.hpp"
#include "imaging/pixel_maps.hpp"
#include "pdf/document.hpp"
#include "pdf/mupdf_shim.h"
#include "pdf_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

namespace {

using namespace pdf_fixtures;
using pdf::OpenFailure;

// Every page the tests look at, in one document; the page index is the position here.
std::vector<Page> sample_pages()
{
    std::vector<Page> pages(7);
    // 0: an origin away from (0, 0); the red box sits 20..60 x 50..80 from the top-left corner.
    pages[0].media_box = { 10, 20, 210, 120 };
    pages[0].fills = { { { 30, 40, 70, 70 }, 1, 0, 0 } };
    // 1: turned a quarter clockwise; the blue box lands at 20..50 x 20..60 from the top-left corner.
    pages[1].media_box = { 0, 0, 200, 100 };
    pages[1].rotate = 90;
    pages[1].fills = { { { 20, 20, 60, 50 }, 0, 0, 1 } };
    // 2: a green square annotation at 120..180 x 20..80 from the top-left, beside red page content.
    pages[2].media_box = { 0, 0, 200, 100 };
    pages[2].fills = { { { 20, 20, 60, 50 }, 1, 0, 0 } };
    pages[2].square_annotation = Fill { { 120, 20, 180, 80 }, 0, 1, 0 };
    // 3-5: page sizes whose rendered size is known; 6: 200 x 200 inches.
    pages[3].media_box = { 0, 0, 595.2756, 841.8898 };
    pages[4].media_box = { 0, 0, 612, 792 };
    pages[5].media_box = { 0, 0, 595, 842 };
    pages[6].media_box = { 0, 0, 14400, 14400 };
    return pages;
}

const std::string USER = "user-pw";
const std::string OWNER = "owner-pw";
const std::string UTF8_PASSWORD = "p\xc3\xa4ssw\xc3\xb6rd-\xe0\xa4\x95"; // "pässwörd-क"

// A 1 x 1 PNG, to be offered under a .pdf name.
const unsigned char PNG_BYTES[] = { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde,
    0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01,
    0x00, 0xc9, 0xfe, 0x92, 0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };

class DocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        std::string sample = build_pdf(sample_pages());
        write_file(*dir / "plain.pdf", sample);
        encrypt(*dir / "plain.pdf", *dir / "aes256.pdf", Cipher::Aes256, USER, OWNER);
        encrypt(*dir / "plain.pdf", *dir / "rc4-128.pdf", Cipher::Rc4_128, USER, OWNER);
        encrypt(*dir / "plain.pdf", *dir / "rc4-40.pdf", Cipher::Rc4_40, USER, OWNER);
        encrypt(*dir / "plain.pdf", *dir / "aes128.pdf", Cipher::Aes128, USER, OWNER);
        encrypt(*dir / "plain.pdf", *dir / "aes256-r5.pdf", Cipher::Aes256R5, USER, OWNER);
        encrypt(*dir / "plain.pdf", *dir / "owner-only-rc4.pdf", Cipher::Rc4_128, "", OWNER);
        encrypt(*dir / "plain.pdf", *dir / "owner-only.pdf", Cipher::Aes256, "", OWNER);
        encrypt(*dir / "plain.pdf", *dir / "utf8.pdf", Cipher::Aes256, UTF8_PASSWORD, OWNER);
        write_file(*dir / "no-pages.pdf", build_pdf({}));
        encrypt(*dir / "no-pages.pdf", *dir / "no-pages-aes256.pdf", Cipher::Aes256, USER, OWNER);
        write_file(*dir / "empty.pdf", "");
        write_file(*dir / "image.pdf", std::string(std::begin(PNG_BYTES), std::end(PNG_BYTES)));
        write_file(*dir / "header-only.pdf", sample.substr(0, 40));
        write_file(*dir / "garbage-after-header.pdf", sample.substr(0, 15) + std::string(3000, 'x'));
        std::filesystem::create_directory(*dir / "folder.pdf");
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    static pdf::Document open_ok(const std::string& name, std::optional<std::string> password = std::nullopt)
    {
        auto document = pdf::Document::open(*dir / name, password);
        if (!document)
            throw std::runtime_error(name + ": " + document.message());
        return std::move(document).value();
    }

    static TempDir* dir;
};

TempDir* DocumentTest::dir = nullptr;

struct RGB {
    int r, g, b;
    bool operator==(const RGB&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RGB& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

RGB colour_at(const imaging::Image& image, int x, int y)
{
    const std::uint8_t* p = image.pixel(x, y);
    return { p[0], p[1], p[2] };
}

constexpr RGB WHITE { 255, 255, 255 };
constexpr RGB RED { 255, 0, 0 };

TEST_F(DocumentTest, OpenTellsOutcomesApart)
{
    struct Case {
        const char* file;
        std::optional<std::string> password;
        std::optional<OpenFailure> failure; // none: opens
    };
    const Case cases[] = {
        { "plain.pdf", std::nullopt, std::nullopt },
        { "plain.pdf", "unneeded", std::nullopt },
        { "owner-only.pdf", std::nullopt, std::nullopt },
        { "aes256.pdf", std::nullopt, OpenFailure::PasswordRequired },
        { "aes256.pdf", USER, std::nullopt },
        { "aes256.pdf", OWNER, std::nullopt },
        { "aes256.pdf", "user-PW", OpenFailure::WrongPassword },
        { "aes256.pdf", "", OpenFailure::WrongPassword },
        { "aes256.pdf", std::string("user-pw\0x", 9), OpenFailure::WrongPassword },
        { "rc4-128.pdf", std::nullopt, OpenFailure::PasswordRequired },
        { "rc4-128.pdf", USER, std::nullopt },
        { "rc4-128.pdf", OWNER, std::nullopt },
        { "rc4-128.pdf", "wrong", OpenFailure::WrongPassword },
        { "rc4-40.pdf", USER, std::nullopt },
        { "aes128.pdf", std::nullopt, OpenFailure::PasswordRequired },
        { "aes128.pdf", USER, std::nullopt },
        { "aes128.pdf", OWNER, std::nullopt },
        { "aes128.pdf", "wrong", OpenFailure::WrongPassword },
        { "aes256-r5.pdf", std::nullopt, OpenFailure::PasswordRequired },
        { "aes256-r5.pdf", USER, std::nullopt },
        { "aes256-r5.pdf", OWNER, std::nullopt },
        { "aes256-r5.pdf", "wrong", OpenFailure::WrongPassword },
        { "owner-only-rc4.pdf", std::nullopt, std::nullopt },
        { "rc4-40.pdf", OWNER, std::nullopt },
        { "rc4-40.pdf", "wrong", OpenFailure::WrongPassword },
        { "utf8.pdf", UTF8_PASSWORD, std::nullopt },
        { "utf8.pdf", "passwort-x", OpenFailure::WrongPassword },
        { "no-pages.pdf", std::nullopt, OpenFailure::NoPages },
        { "no-pages-aes256.pdf", std::nullopt, OpenFailure::PasswordRequired },
        { "no-pages-aes256.pdf", USER, OpenFailure::NoPages },
        { "empty.pdf", std::nullopt, OpenFailure::Damaged },
        { "image.pdf", std::nullopt, OpenFailure::Damaged },
        { "header-only.pdf", std::nullopt, OpenFailure::Damaged },
        { "garbage-after-header.pdf", std::nullopt, OpenFailure::Damaged },
        { "missing.pdf", std::nullopt, OpenFailure::Unreadable },
        { "folder.pdf", std::nullopt, OpenFailure::Unreadable },
    };
    for (const Case& c : cases) {
        std::filesystem::path path = *dir / c.file;
        SCOPED_TRACE(std::string(c.file) + " with " + (c.password ? "password \"" + *c.password + "\"" : "no password"));
        auto from_file = pdf::Document::open(path, c.password);
        std::vector<util::Result<pdf::Document>> results;
        results.push_back(std::move(from_file));
        if (c.failure != OpenFailure::Unreadable) {
            std::string bytes = read_file(path);
            results.push_back(pdf::Document::open(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), c.password));
        }
        for (auto& result : results) {
            if (c.failure) {
                ASSERT_FALSE(result.ok());
                EXPECT_EQ(pdf::open_failure(result.error()), c.failure) << result.message();
                EXPECT_FALSE(result.message().empty());
                continue;
            }
            ASSERT_TRUE(result.ok()) << result.message();
            EXPECT_EQ(result->page_count(), 7);
            // The content stream decrypted: the red box is where it was drawn.
            auto image = result->render(0, 1.0);
            ASSERT_TRUE(image.ok()) << image.message();
            EXPECT_EQ(colour_at(*image, 40, 65), RED);
        }
    }
}

TEST_F(DocumentTest, PermissionDeniedIsUnreadable)
{
    if (!testing_support::modes_lock_files_away())
        GTEST_SKIP() << "root reads files whatever their mode, and Windows goes by access lists";
    std::filesystem::copy_file(*dir / "plain.pdf", *dir / "locked-away.pdf");
    std::filesystem::permissions(*dir / "locked-away.pdf", std::filesystem::perms::none);
    auto result = pdf::Document::open(*dir / "locked-away.pdf");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(pdf::open_failure(result.error()), OpenFailure::Unreadable);
}

TEST_F(DocumentTest, PageSizesAreInPointsAfterRotation)
{
    struct Case {
        int page;
        double width, height;
    };
    const Case cases[] = {
        { 0, 200, 100 },
        { 1, 100, 200 },
        { 3, 595.2756, 841.8898 },
        { 6, 14400, 14400 },
    };
    auto document = open_ok("aes256.pdf", USER);
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        auto size = document.page_size(c.page);
        ASSERT_TRUE(size.ok()) << size.message();
        EXPECT_NEAR(size->width, c.width, 1e-3);
        EXPECT_NEAR(size->height, c.height, 1e-3);
    }
}

TEST_F(DocumentTest, RenderSizeIsPointsTimesScaleRoundedUp)
{
    struct Case {
        int page;
        double scale;
        int width, height;
    };
    const Case cases[] = {
        { 3, 2.5, 1489, 2105 },
        { 3, 4, 2382, 3368 },
        { 3, 6, 3572, 5052 },
        { 3, 10, 5953, 8419 },
        { 3, 1.0 / 3, 199, 281 },
        { 4, 1.0 / 3, 204, 264 },
        { 5, 3500.0 / 842, 2474, 3500 },
        { 1, 4.5, 450, 900 },
    };
    auto document = open_ok("plain.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + " at scale " + std::to_string(c.scale));
        auto image = document.render(c.page, c.scale);
        ASSERT_TRUE(image.ok()) << image.message();
        EXPECT_EQ(image->mode(), imaging::Mode::RGB);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        // Nothing is drawn on these pages: white to the last pixel.
        EXPECT_EQ(colour_at(*image, 0, 0), WHITE);
        EXPECT_EQ(colour_at(*image, c.width - 1, c.height - 1), WHITE);
    }
}

TEST_F(DocumentTest, RenderDrawsContentRotationAndAnnotationsOnWhite)
{
    struct Case {
        const char* what;
        int page;
        double x, y; // points from the top-left corner of the page as shown
        RGB colour;
    };
    const Case cases[] = {
        { "red box on a page not at the origin", 0, 40, 65, RED },
        { "outside the red box", 0, 150, 20, WHITE },
        { "just left of the red box", 0, 18, 65, WHITE },
        { "blue box after a clockwise quarter turn", 1, 35, 40, { 0, 0, 255 } },
        { "where an anticlockwise turn would put it", 1, 65, 160, WHITE },
        { "the square annotation", 2, 150, 50, { 0, 255, 0 } },
        { "page content beside it", 2, 40, 65, RED },
        { "beside the annotation", 2, 100, 50, WHITE },
    };
    auto document = open_ok("rc4-128.pdf", OWNER);
    for (double scale : { 1.0, 2.5, 4.0 }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(scale));
            auto image = document.render(c.page, scale);
            ASSERT_TRUE(image.ok()) << image.message();
            EXPECT_EQ(colour_at(*image, int(c.x * scale), int(c.y * scale)), c.colour);
        }
    }
}

TEST_F(DocumentTest, RenderRefusesWhatItCannotDraw)
{
    struct Case {
        const char* what;
        int page;
        double scale;
        const char* message_part;
    };
    const Case cases[] = {
        { "a 200 x 200 inch page at scale 10", 6, 10, "too large" },
        { "a page before the first", -1, 1, "does not exist" },
        { "a page after the last", 7, 1, "does not exist" },
        { "scale zero", 0, 0, "scale" },
        { "a negative scale", 0, -2, "scale" },
        { "scale NaN", 0, std::nan(""), "scale" },
        { "scale infinity", 0, INFINITY, "scale" },
    };
    auto document = open_ok("aes256.pdf", USER);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = document.render(c.page, c.scale);
        ASSERT_FALSE(image.ok());
        EXPECT_NE(image.message().find(c.message_part), std::string::npos) << image.message();
    }
    // The bound is the caller's to set.
    auto tight = pdf::Document::open(*dir / "plain.pdf", std::nullopt, pdf::Limits { .max_render_pixels = 20'000 });
    ASSERT_TRUE(tight.ok());
    EXPECT_TRUE(tight->render(0, 1.0).ok()); // 200 x 100
    EXPECT_FALSE(tight->render(0, 1.01).ok());
}

// A 5000 x 5000 picture takes 75 MB once decoded: beyond the renderer's allowance it is an error, not an
// out-of-memory kill.
TEST_F(DocumentTest, RendererMemoryIsBounded)
{
    Page page;
    page.media_box = { 0, 0, 200, 100 };
    page.pictures.push_back({ { 0, 0, 100, 100 }, 5000, 5000, {}, "/FlateDecode", deflated(std::string(5000 * 5000 * 3, '\xc8')) });
    std::string bytes = build_pdf({ page });
    std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());

    // Drawing the picture takes a while on a busy machine; only memory is under test here.
    auto roomy = pdf::Document::open(data, std::nullopt, pdf::Limits { .max_render_time = std::chrono::minutes(2) });
    ASSERT_TRUE(roomy.ok()) << roomy.message();
    auto image = roomy->render(0, 25);
    ASSERT_TRUE(image.ok()) << image.message();
    EXPECT_NE(colour_at(*image, 1250, 1250), WHITE); // the picture was drawn

    auto tight = pdf::Document::open(data, std::nullopt, pdf::Limits { .max_library_memory = 32 << 20 });
    ASSERT_TRUE(tight.ok()) << tight.message();
    auto refused = tight->render(0, 25);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.message().find("memory"), std::string::npos) << refused.message();

    auto starved = pdf::Document::open(data, std::nullopt, pdf::Limits { .max_library_memory = 200 << 10 });
    ASSERT_FALSE(starved.ok());
    EXPECT_EQ(pdf::open_failure(starved.error()), OpenFailure::OutOfMemory);
}

// A 219-byte file whose page tree sends MuPDF's page search round until memory runs out (over a minute
// for 1 GB). Every page now answers at once: found, or an error.
TEST_F(DocumentTest, LoopingPageTreeFailsFast)
{
    auto document = pdf::Document::open(std::filesystem::path(KL_TEST_DATA_DIR) / "pdf/looping-page-tree.pdf");
    ASSERT_TRUE(document.ok()) << document.message();
    // None of its pages is a page object of the file: each is refused as damaged, none loops.
    for (int page = 0; page < document->page_count(); ++page) {
        auto image = document->render(page, 1);
        ASSERT_FALSE(image.ok()) << page;
        EXPECT_EQ(pdf::render_failure(image.error()), pdf::RenderFailure::DamagedContent) << page;
    }
}

TEST_F(DocumentTest, PageCountIsBounded)
{
    auto result = pdf::Document::open(*dir / "plain.pdf", std::nullopt, pdf::Limits { .max_pages = 6 });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(pdf::open_failure(result.error()), OpenFailure::TooManyPages);
}

// The guard below the class: a handle whose password has not been given draws nothing, whatever the caller does.
TEST_F(DocumentTest, LockedDocumentIsNeverRendered)
{
    FILE* file = std::fopen((*dir / "aes256.pdf").string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    kl_pdf* handle = nullptr;
    char message[256] = {};
    ASSERT_EQ(kl_pdf_open_file(file, 256 << 20, &handle, message, sizeof message), KL_PDF_OK) << message;
    EXPECT_EQ(kl_pdf_is_locked(handle), 1);
    std::vector<unsigned char> pixels(200 * 100 * 3, 7);
    EXPECT_EQ(kl_pdf_render(handle, 0, 200, 100, 1, 5000, pixels.data(), message, sizeof message), KL_PDF_LOCKED);
    EXPECT_EQ(pixels, std::vector<unsigned char>(200 * 100 * 3, 7));
    int count = -1;
    EXPECT_EQ(kl_pdf_count_pages(handle, &count, message, sizeof message), KL_PDF_LOCKED);
    EXPECT_EQ(kl_pdf_authenticate(handle, "nope", message, sizeof message), KL_PDF_WRONG_PASSWORD);
    EXPECT_EQ(kl_pdf_render(handle, 0, 200, 100, 1, 5000, pixels.data(), message, sizeof message), KL_PDF_LOCKED);
    EXPECT_EQ(kl_pdf_authenticate(handle, USER.c_str(), message, sizeof message), KL_PDF_OK);
    EXPECT_EQ(kl_pdf_render(handle, 0, 200, 100, 1, 5000, pixels.data(), message, sizeof message), KL_PDF_OK) << message;
    kl_pdf_close(handle);
}

// A page drawn in bands on several threads is the page drawn whole, to the byte, whatever the band edges
// cut through: glyphs filled, stroked, filled and stroked, used as clips, turned, and too large for the
// glyph cache; text in embedded fonts as a downloaded card holds it.
TEST(BandedRender, APageDrawnInBandsEqualsThePageDrawnWhole)
{
    TempDir dir;
    std::string content = "0 0 0.6 rg 0.8 0 0 RG 2.5 w 0 j 10 M BT /F1 30 Tf\n";
    // Lines 23 points apart in a 30-point font overlap, so that every band edge runs through glyphs.
    for (int line = 0; line < 36; ++line)
        content += std::to_string(line % 3) + " Tr 1 0 0 1 " + std::to_string(12 + line % 4 * 7) + " " + std::to_string(822 - line * 23)
            + " Tm (Band " + std::to_string(line) + " gjpqy WAVE 0123 Mj) Tj\n";
    // Glyphs used as clips, filled and stroked, show through a page-wide fill.
    content += "ET\n";
    for (int mode : { 7, 5 }) {
        content += "q BT /F1 40 Tf " + std::to_string(mode) + " Tr\n";
        for (int line = 0; line < 12; ++line)
            content += "1 0 0 1 " + std::to_string(mode == 7 ? 300 : 430) + " " + std::to_string(800 - line * 69 - (mode == 5) * 30)
                + " Tm (Clip gjq) Tj\n";
        content += "ET 0 0.55 0.1 rg 0 0 595 842 re f Q\n";
    }
    content += "BT 0 Tr /F1 34 Tf 0.8660254 0.5 -0.5 0.8660254 180 60 Tm 0.2 0.2 0.2 rg (Turned across the bands gjq) Tj ET\n"
               "BT 2 Tr /F1 190 Tf 1 0 0 1 60 330 Tm 0.3 0.3 0.9 rg (Wg) Tj ET\n";
    Page page;
    page.media_box = { 0, 0, 595, 842 };
    page.extra_content = content;
    write_file(dir / "text.pdf", build_pdf({ page }));
    ASSERT_TRUE(make_card_like_pdf(dir.path(), dir / "card.pdf"));

    // A photo drawn at a scale whose steps fall between pixels may come out one level apart along the first
    // rows of a band (MuPDF steps through an image from the top of the area it draws); glyphs never may.
    struct Case {
        const char* name;
        double scale;
        int tolerance; // the largest difference allowed in one channel
        bool rows_drawn; // every row but the margins' holds drawn pixels, so that any band edge cuts through them
    };
    const Case cases[] = {
        { "text.pdf", 2.0, 0, true },
        { "text.pdf", 3.3, 0, true },
        { "text.pdf", 4.0, 0, true },
        { "card.pdf", 2.0, 0, false },
        { "card.pdf", 3.3, 1, false },
        { "card.pdf", 4.0, 0, false },
    };
    for (const Case& c : cases) {
        const std::string bytes = read_file(dir / c.name);
        kl_pdf* handle = nullptr;
        char message[256] = {};
        ASSERT_EQ(kl_pdf_open_memory(
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 512 << 20, &handle, message, sizeof message),
            KL_PDF_OK)
            << message;
        const int width = static_cast<int>(std::ceil(595 * c.scale));
        const int height = static_cast<int>(std::ceil(842 * c.scale));
        std::vector<unsigned char> whole(std::size_t(width) * height * 3);
        ASSERT_EQ(kl_pdf_render(handle, 0, width, height, 1, 60000, whole.data(), message, sizeof message), KL_PDF_OK) << message;
        for (int threads : { 2, 5, 8 }) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(c.scale) + " in " + std::to_string(threads) + " bands");
            std::vector<unsigned char> banded(whole.size(), 7);
            ASSERT_EQ(kl_pdf_render(handle, 0, width, height, threads, 60000, banded.data(), message, sizeof message), KL_PDF_OK)
                << message;
            std::size_t differing = 0;
            std::size_t first = whole.size();
            for (std::size_t i = 0; i < whole.size(); ++i)
                if (std::abs(whole[i] - banded[i]) > c.tolerance) {
                    first = std::min(first, i);
                    ++differing;
                }
            EXPECT_EQ(differing, 0u) << "first at row " << first / 3 / width << ", column " << first / 3 % width;
        }
        for (int row = height / 20; c.rows_drawn && row < height - height / 20; ++row) {
            const unsigned char* line = &whole[std::size_t(row) * width * 3];
            if (std::all_of(line, line + width * 3, [](unsigned char v) { return v == 255; })) {
                ADD_FAILURE() << c.name << " at scale " << c.scale << ": nothing drawn in row " << row;
                break;
            }
        }
        kl_pdf_close(handle);
    }
}

TEST_F(DocumentTest, ClosedAndMovedFromDocumentsRenderNothing)
{
    auto document = open_ok("plain.pdf");
    pdf::Document moved = std::move(document);
    EXPECT_EQ(document.page_count(), 0);
    EXPECT_FALSE(document.render(0, 1).ok());
    EXPECT_TRUE(moved.render(0, 1).ok());
    moved.close();
    EXPECT_EQ(moved.page_count(), 0);
    EXPECT_FALSE(moved.render(0, 1).ok());
    moved.close();
}

// Every cut of an encrypted file, and garbage over any stretch of it, either opens (the renderer repairs what
// it can) or fails with a reason; nothing crashes.
TEST_F(DocumentTest, DamagedFilesOpenOrFailCleanly)
{
    const std::string whole = read_file(*dir / "aes256.pdf");
    std::vector<std::string> variants;
    for (std::size_t at = 0; at < whole.size(); at += 61) {
        variants.push_back(whole.substr(0, at));
        std::string garbled = whole;
        for (std::size_t i = at; i < std::min(at + 200, whole.size()); ++i)
            garbled[i] = static_cast<char>('x' + i % 3);
        variants.push_back(garbled);
    }
    for (std::size_t v = 0; v < variants.size(); ++v) {
        SCOPED_TRACE("variant " + std::to_string(v));
        const std::string& bytes = variants[v];
        auto result = pdf::Document::open(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), USER);
        if (!result) {
            EXPECT_TRUE(pdf::open_failure(result.error()).has_value()) << result.message();
            continue;
        }
        for (int page = 0; page < std::min(result->page_count(), 3); ++page) {
            auto image = result->render(page, 0.5);
            EXPECT_TRUE(image.ok() || !image.message().empty());
        }
    }
}

// A page's content that could not be read is an error of its own kind, wherever the file was cut or
// broken; a page that was merely repaired, or has nothing on it, renders.
TEST(DamagedDocument, APageDrawnFromDamagedContentIsRefusedByItsKind)
{
    TempDir dir;
    Page page;
    page.fills = { { { 100, 100, 300, 200 }, 0.6, 0.1, 0.1 } };
    const std::string plain = build_pdf({ page });
    write_file(dir / "plain.pdf", plain);
    encrypt(dir / "plain.pdf", dir / "aes.pdf", Cipher::Aes256, USER, OWNER);
    const std::string aes = read_file(dir / "aes.pdf");
    // The same page with its content deflated, cut off in the middle of that stream: what was drawn
    // before the cut shows, the rest is lost.
    ASSERT_EQ(run({ "qpdf", "--compress-streams=y", "--object-streams=disable", (dir / "plain.pdf").string(),
                  (dir / "deflated.pdf").string() }), 0);
    const std::string deflated = read_file(dir / "deflated.pdf");
    ASSERT_NE(deflated.find("/FlateDecode"), std::string::npos);
    const std::size_t stream = deflated.find("stream\n");
    const std::size_t stream_end = deflated.find("endstream", stream);
    Page broken = page;
    broken.extra_content = "0 0 m 10 10 l S\n(unterminated ] } >> BT ET ET Q Q q 1 2 3";

    enum class Outcome { NotOpened, DamagedPage, Renders };
    struct Case {
        const char* what;
        std::string bytes;
        Outcome outcome;
        bool repaired = false; // for pages that render
    };
    const Case cases[] = {
        { "the first 200 bytes", damage::cut(plain, 200), Outcome::NotOpened },
        { "half of an AES-256 file", damage::cut_at(aes, 0.5), Outcome::NotOpened },
        { "a third of an AES-256 file", damage::cut_at(aes, 1.0 / 3), Outcome::DamagedPage },
        { "a content stream cut in its middle", damage::cut(deflated, (stream + stream_end) / 2), Outcome::DamagedPage },
        { "an AES-256 file without its /Encrypt entry", damage::without_encrypt(aes), Outcome::DamagedPage },
        { "a page tree pointing at no object", damage::without_page_object(plain), Outcome::DamagedPage },
        { "a broken content stream", build_pdf({ broken }), Outcome::DamagedPage },
        // Everything but the cross-reference table: rebuilt, and whole.
        { "the file without its table", damage::cut(plain, plain.rfind("xref")), Outcome::Renders, true },
        { "a page with nothing drawn", build_pdf({ Page {} }), Outcome::Renders },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = pdf::Document::open(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
        if (c.outcome == Outcome::NotOpened) {
            ASSERT_FALSE(document.ok());
            EXPECT_EQ(pdf::open_failure(document.error()), OpenFailure::Damaged) << document.message();
            continue;
        }
        ASSERT_TRUE(document.ok()) << document.message();
        auto image = document->render(0, 1.0);
        if (c.outcome == Outcome::DamagedPage) {
            ASSERT_FALSE(image.ok());
            EXPECT_EQ(pdf::render_failure(image.error()), pdf::RenderFailure::DamagedContent) << image.message();
            EXPECT_TRUE(image.message().starts_with("The file is damaged or incomplete: page 1 could not be read"))
                << image.message();
            continue;
        }
        ASSERT_TRUE(image.ok()) << image.message();
        EXPECT_EQ(document->was_repaired(), c.repaired);
        EXPECT_EQ(imaging::holds_ink(*image), c.repaired);
    }

    // Wherever a download stops, the page is refused or drawn whole: never white.
    for (const std::string* file : { &plain, &aes }) {
        for (double fraction : { 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 0.97 }) {
            SCOPED_TRACE((file == &aes ? "AES-256 cut at " : "cut at ") + std::to_string(fraction));
            const std::string bytes = damage::cut_at(*file, fraction);
            auto document = pdf::Document::open(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), USER);
            if (!document) {
                EXPECT_TRUE(pdf::open_failure(document.error()).has_value()) << document.message();
                continue;
            }
            auto image = document->render(0, 1.0);
            if (!image) {
                EXPECT_EQ(pdf::render_failure(image.error()), pdf::RenderFailure::DamagedContent) << image.message();
                continue;
            }
            EXPECT_TRUE(imaging::holds_ink(*image));
        }
    }
}

TEST(RenderTime, ARenderPastItsTimeLimitIsStoppedAndSaysSo)
{
    // About 26 MB of drawing (within what a page may hold) from about 60 KB of file: over a second of work unbounded here.
    const std::string pdf = inflating_pdf(2'000'000);
    ASSERT_LT(pdf.size(), 200'000u);
    auto document = pdf::Document::open(std::span(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size()),
        std::nullopt, pdf::Limits { .max_render_time = std::chrono::milliseconds(100) });
    ASSERT_TRUE(document.ok()) << document.message();
    auto image = document->render(0, 1.0);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(pdf::render_failure(image.error()), pdf::RenderFailure::TooSlow);
    EXPECT_EQ(image.message(), "The document takes too long to render (page 1 was stopped after 0.1 seconds).");
    // The document stays usable: the next render gets a time limit of its own.
    auto again = document->render(0, 1.0);
    EXPECT_EQ(pdf::render_failure(again.error()), pdf::RenderFailure::TooSlow);
}

// A kind is read only from an error of its own layer: an errno that happens to equal a kind's number
// says nothing about a PDF.
TEST(ErrorKinds, AreReadOnlyFromTheLayerThatMadeThem)
{
    using util::ErrorDomain;
    struct Case {
        const char* what;
        util::Error error;
        std::optional<OpenFailure> open;
        std::optional<pdf::RenderFailure> render;
    };
    const Case cases[] = {
        { "a missing folder", { "Cannot create x: No such file or directory", ENOENT, ErrorDomain::System }, std::nullopt, std::nullopt },
        { "a FIFO", { "Cannot open x: No such device or address", ENXIO, ErrorDomain::System }, std::nullopt, std::nullopt },
        { "a network failure", { "Could not resolve host", 6, ErrorDomain::Network }, std::nullopt, std::nullopt },
        { "a bare code", { "something", 2 }, std::nullopt, std::nullopt },
        { "a wrong password", { "The password is incorrect.", 2, ErrorDomain::PdfOpen }, OpenFailure::WrongPassword, std::nullopt },
        { "an open kind out of range", { "?", 99, ErrorDomain::PdfOpen }, std::nullopt, std::nullopt },
        { "a damaged page", { "The file is damaged or incomplete", 1, ErrorDomain::PdfRender }, std::nullopt, pdf::RenderFailure::DamagedContent },
        { "a slow page", { "too long", 2, ErrorDomain::PdfRender }, std::nullopt, pdf::RenderFailure::TooSlow },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pdf::open_failure(c.error), c.open);
        EXPECT_EQ(pdf::render_failure(c.error), c.render);
    }
    // And from the layer itself: a missing file is Unreadable, never the errno's namesake.
    TempDir dir;
    auto missing = pdf::Document::open(dir / "no-such-folder" / "card.pdf");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(pdf::open_failure(missing.error()), OpenFailure::Unreadable);
}

} // namespace

namespace {

using namespace pdf_fixtures;

// A page whose picture, 320 x 240 pixels of photo, fills its upper half; `filter` and `data` are what its
// image stream holds.
std::string picture_page(const std::string& filter, const std::string& data)
{
    Page page;
    page.media_box = { 0, 0, 320, 480 };
    page.pictures.push_back({ { 0, 240, 320, 480 }, 320, 240, {}, filter, data });
    if (filter.empty())
        page.pictures.back().rgb.assign(data.begin(), data.end());
    return build_pdf({ page });
}

std::string photo_jpeg()
{
    const std::vector<std::uint8_t> rgb = photo_pixels(320, 240);
    imaging::Image image(320, 240, imaging::Mode::RGB);
    std::copy(rgb.begin(), rgb.end(), image.data());
    auto jpeg = imaging::encode_jpeg(image, { .quality = 90 });
    if (!jpeg)
        throw std::runtime_error(jpeg.message());
    return std::string(jpeg->begin(), jpeg->end());
}

// An image that could not be decoded in full, in a file whose every table is right, is damaged content: the
// renderer would otherwise pad it grey or black and the page would pass for a card.
TEST(DamagedImage, AnImageDecodedOnlyInPartMakesThePageDamaged)
{
    const std::string jpeg = photo_jpeg();
    const std::vector<std::uint8_t> rgb = photo_pixels(320, 240);
    const std::string raw(rgb.begin(), rgb.end());
    const std::string flate = deflated(raw);
    ASSERT_GT(jpeg.size(), 10'000u);
    struct Case {
        const char* what;
        std::string pdf;
        bool damaged;
    };
    const Case cases[] = {
        { "a whole JPEG", picture_page("/DCTDecode", jpeg), false },
        { "whole Flate data", picture_page("/FlateDecode", flate), false },
        { "whole raw pixels", picture_page("", raw), false },
        { "the first half of a JPEG", picture_page("/DCTDecode", jpeg.substr(0, jpeg.size() / 2)), true },
        { "a JPEG missing its last 2 %", picture_page("/DCTDecode", jpeg.substr(0, jpeg.size() * 98 / 100)), true },
        { "the first half of its Flate data", picture_page("/FlateDecode", flate.substr(0, flate.size() / 2)), true },
        { "Flate data garbled in its middle", picture_page("/FlateDecode",
            flate.substr(0, flate.size() / 2) + std::string(64, '\x5a') + flate.substr(flate.size() / 2 + 64)), true },
        { "a tenth of its raw pixels", picture_page("", raw.substr(0, raw.size() / 10)), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = pdf::Document::open(std::span(reinterpret_cast<const std::uint8_t*>(c.pdf.data()), c.pdf.size()));
        ASSERT_TRUE(document.ok()) << document.message();
        EXPECT_FALSE(document->was_repaired());
        // Twice: a damaged image the renderer kept decoded is refused again, not drawn from its store.
        for (int round = 0; round < 2; ++round) {
            auto image = document->render(0, 1.0);
            if (!c.damaged) {
                ASSERT_TRUE(image.ok()) << image.message();
                // The picture's own colours at its centre, not a padded fill.
                const std::uint8_t* centre = image->pixel(160, 120);
                const std::uint8_t* source = &rgb[(120 * 320 + 160) * 3];
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(centre[channel], source[channel], 40) << channel;
                continue;
            }
            ASSERT_FALSE(image.ok()) << "round " << round;
            EXPECT_EQ(pdf::render_failure(image.error()), pdf::RenderFailure::DamagedContent) << image.message();
            EXPECT_TRUE(image.message().starts_with("The file is damaged or incomplete: page 1 could not be read ("))
                << image.message();
        }
    }
}

} // namespace

namespace {

using namespace pdf_fixtures;

// A page of text in the standard fonts with a photo, as PostScript for Ghostscript to make a PDF of.
std::string postscript_page()
{
    std::string ps = "%!PS-Adobe-3.0\n<< /PageSize [595 842] >> setpagedevice\n";
    const char* fonts[] = { "/Times-Roman", "/Helvetica-Bold", "/Courier", "/Symbol" };
    int y = 780;
    for (const char* font : fonts) {
        ps += std::string(font) + " findfont 18 scalefont setfont 40 " + std::to_string(y) + " moveto (Name: ASHA DEVI 1234 5678) show\n";
        y -= 30;
    }
    ps += "gsave 300 400 translate 160 200 scale 32 40 8 [32 0 0 -40 0 40] {<";
    for (int i = 0; i < 32 * 40; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", (i * 7) % 256, (i / 32 * 5) % 256, 200 - i % 100);
        ps += hex;
    }
    ps += ">} false 3 colorimage grestore showpage\n";
    return ps;
}

// Good files made by other programs open and draw without a complaint: the warnings such files give
// (fonts, colour spaces, odd but harmless syntax) never refuse a page.
TEST(GoodDocuments, FilesMadeByOtherProgramsRenderWhole)
{
    TempDir dir;
    std::vector<std::filesystem::path> files;
    for (const char* folder : { "/usr/share/cups/data", "/usr/share/doc/libtasn1-doc", "/usr/share/doc/shared-mime-info" }) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".pdf")
                files.push_back(entry.path());
    }
    // Ghostscript's own PDFs, from PostScript and from one of the files above.
    write_file(dir / "page.ps", postscript_page());
    if (run({ "ps2pdf", util::utf8_of(dir / "page.ps"), util::utf8_of(dir / "ps2pdf.pdf") }) == 0)
        files.push_back(dir / "ps2pdf.pdf");
    std::vector<std::filesystem::path> rewritten;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // qpdf's rewrites: object and cross-reference streams, and every stream deflated again.
        const std::filesystem::path out = dir / ("qpdf-" + std::to_string(i) + ".pdf");
        int status = run({ "qpdf", "--object-streams=generate", "--recompress-flate", "--compression-level=9",
            util::utf8_of(files[i]), util::utf8_of(out) });
        if (status == 0 || status == 3)
            rewritten.push_back(out);
    }
    if (!files.empty() && run({ "gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                              "-sOutputFile=" + util::utf8_of(dir / "gs.pdf"), util::utf8_of(files.front()) }) == 0)
        rewritten.push_back(dir / "gs.pdf");
    files.insert(files.end(), rewritten.begin(), rewritten.end());
    if (files.empty())
        GTEST_SKIP() << "no PDFs of other programs on this system";
    for (const auto& file : files) {
        SCOPED_TRACE(util::utf8_of(file));
        auto document = pdf::Document::open(file);
        ASSERT_TRUE(document.ok()) << document.message();
        for (int page = 0; page < std::min(document->page_count(), 4); ++page) {
            auto image = document->render(page, 1.5);
            ASSERT_TRUE(image.ok()) << "page " << page + 1 << ": " << image.message();
        }
    }
}

} // namespace

namespace {

using namespace pdf_fixtures;

constexpr std::size_t MIB = std::size_t { 1 } << 20;

std::string repeated_to(const std::string& piece, std::size_t size)
{
    std::string out;
    out.reserve(size + piece.size());
    while (out.size() < size)
        out += piece;
    return out;
}

// Small files whose page would have the renderer parse gigabytes: refused before drawing, as a page too
// large to render, whatever kind of stream holds the bulk.
TEST(ContentBombs, APageThatInflatesPastWhatAPageHoldsIsRefusedBeforeDrawing)
{
    const std::string spaces = repeated_deflate(std::string(MIB, ' '), 4096);                     // 4 GiB
    const std::string comment = repeated_deflate("%" + std::string(MIB - 2, 'x') + "\n", 1024);     // 1 GiB
    const std::string operators = repeated_deflate(repeated_to("0 0 m\n", MIB), 1024);             // 1 GiB
    const std::string small = deflated("0 0 1 rg 10 10 100 100 re f\n/Fx Do\n");
    auto form = [](const std::string& packed) {
        return "<< /Type /XObject /Subtype /Form /BBox [0 0 595 842] /Length " + std::to_string(packed.size())
            + " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream";
    };
    struct Case {
        const char* what;
        std::string pdf;
    };
    const Case cases[] = {
        { "4 GiB of white space", page_with_packed_content(spaces) },
        { "a 1 GiB comment", page_with_packed_content(comment) },
        { "1 GiB of operators", page_with_packed_content(operators) },
        { "a form of 1 GiB of white space", page_with_packed_content(small, "/XObject << /Fx 5 0 R >>", { form(repeated_deflate(std::string(MIB, ' '), 1024)) }) },
        { "content spread over many forms", page_with_packed_content(deflated("/F1 Do /F2 Do /F3 Do /F4 Do /F5 Do\n"),
            "/XObject << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R /F5 9 0 R >>",
            std::vector<std::string>(5, form(repeated_deflate(std::string(MIB, '\n'), 8)))) },
        // A graphics state holding a 500 MB string, deflated in an object stream of half a megabyte: the
        // renderer would parse it out a character at a time, and MuPDF reads graphics states at page load.
        { "an object stream inflating to 500 MB", page_with_packed_object("/GS0 gs 0 0 1 rg 10 10 50 50 re f\n", huge_string_state(500)) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.pdf.size(), 6 * MIB);
        auto document = pdf::Document::open(std::span(reinterpret_cast<const std::uint8_t*>(c.pdf.data()), c.pdf.size()));
        ASSERT_TRUE(document.ok()) << document.message();
        auto image = document->render(0, 1.0);
        ASSERT_FALSE(image.ok());
        EXPECT_EQ(pdf::render_failure(image.error()), pdf::RenderFailure::TooMuchContent) << image.message();
        EXPECT_TRUE(image.message().starts_with("The page is too large to render: page 1 draws from more content"))
            << image.message();
    }
    // A page with as much content as a heavy real one (4 MiB, mostly comments, so that it parses quickly on
    // a busy machine) and the same form drawn five times draws.
    const std::string heavy = page_with_packed_content(deflated("0 0 1 rg 10 10 100 100 re f\n" + repeated_to("% marked content of a heavy page\n", 4 * MIB)
                                                           + "/F1 Do /F1 Do /F1 Do /F1 Do /F1 Do\n"),
        "/XObject << /F1 5 0 R >>", { form(deflated("1 0 0 rg 200 200 50 50 re f\n")) });
    auto document = pdf::Document::open(std::span(reinterpret_cast<const std::uint8_t*>(heavy.data()), heavy.size()));
    ASSERT_TRUE(document.ok()) << document.message();
    auto image = document->render(0, 1.0);
    ASSERT_TRUE(image.ok()) << image.message();
    EXPECT_EQ(colour_at(*image, 225, 842 - 225), RED);
}

} // namespace

namespace {

using namespace pdf_fixtures;

// An object larger than the document's memory allowance (here a 48 MB string in a graphics state the page
// sets) ends the render with a memory error at once; within a larger allowance the same page draws.
TEST(ContentBombs, AnObjectPastTheDocumentsMemoryIsRefused)
{
    TempDir dir;
    const std::string pdf = page_with_packed_content(deflated("/GS0 gs 1 0 0 rg 10 10 50 50 re f\n"), "/ExtGState << /GS0 5 0 R >>",
        { "<< /Type /ExtGState /CA 1 /Note (" + std::string(48 << 20, 'a') + ") >>" });
    write_file(dir / "big-string.pdf", pdf);
    auto tight = pdf::Document::open(dir / "big-string.pdf", std::nullopt, pdf::Limits { .max_library_memory = 32 << 20 });
    ASSERT_TRUE(tight.ok()) << tight.message();
    auto refused = tight->render(0, 1.0);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(pdf::render_failure(refused.error()), pdf::RenderFailure::OutOfMemory) << refused.message();
    EXPECT_TRUE(refused.message().starts_with("Not enough memory to ")) << refused.message();

    auto roomy = pdf::Document::open(dir / "big-string.pdf");
    ASSERT_TRUE(roomy.ok()) << roomy.message();
    auto image = roomy->render(0, 1.0);
    ASSERT_TRUE(image.ok()) << image.message();
    EXPECT_EQ(colour_at(*image, 30, 842 - 30), RED);
}

} // namespace

namespace {

// An AES-256 document is opened once and the passwords tried on it: the slow password hash runs once for
// the empty password, once for each wrong one, and once more for the key of the right one.
TEST_F(DocumentTest, APasswordIsTriedOnTheOpenedDocumentAndEachKeyDerivedOnce)
{
    const unsigned long before = kl_pdf_password_hash_runs();
    auto locked = pdf::Document::open_locked(*dir / "aes256.pdf");
    ASSERT_TRUE(locked.ok()) << locked.message();
    EXPECT_TRUE(locked->needs_password());
    EXPECT_EQ(locked->page_count(), 0);
    EXPECT_FALSE(locked->render(0, 1.0).ok());
    EXPECT_EQ(kl_pdf_password_hash_runs() - before, 1u);

    auto wrong = locked->unlock("user-PW");
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(pdf::open_failure(wrong.error()), OpenFailure::WrongPassword);
    EXPECT_TRUE(locked->needs_password());
    EXPECT_EQ(kl_pdf_password_hash_runs() - before, 3u); // the user's and the owner's validation

    const unsigned long at_right = kl_pdf_password_hash_runs();
    ASSERT_TRUE(locked->unlock(USER).ok());
    EXPECT_EQ(kl_pdf_password_hash_runs() - at_right, 2u); // its validation and its key
    EXPECT_FALSE(locked->needs_password());
    EXPECT_EQ(locked->page_count(), 7);
    auto image = locked->render(0, 1.0);
    ASSERT_TRUE(image.ok()) << image.message();
    EXPECT_EQ(colour_at(*image, 40, 65), RED);

    // A card as the operator opens it: the look without a password, then the right one; three runs.
    const unsigned long card = kl_pdf_password_hash_runs();
    auto again = pdf::Document::open_locked(*dir / "aes256.pdf");
    ASSERT_TRUE(again.ok());
    ASSERT_TRUE(again->unlock(USER).ok());
    EXPECT_EQ(kl_pdf_password_hash_runs() - card, 3u);

    // The owner password and a document that needs none.
    auto owner = pdf::Document::open_locked(*dir / "aes256.pdf");
    ASSERT_TRUE(owner.ok());
    EXPECT_TRUE(owner->unlock(OWNER).ok());
    EXPECT_EQ(owner->page_count(), 7);
    auto plain = pdf::Document::open_locked(*dir / "owner-only.pdf");
    ASSERT_TRUE(plain.ok()) << plain.message();
    EXPECT_FALSE(plain->needs_password());
    EXPECT_EQ(plain->page_count(), 7);
    // A locked document without pages says so once unlocked, and is closed.
    auto empty = pdf::Document::open_locked(*dir / "no-pages-aes256.pdf");
    ASSERT_TRUE(empty.ok());
    auto unlocked = empty->unlock(USER);
    ASSERT_FALSE(unlocked.ok());
    EXPECT_EQ(pdf::open_failure(unlocked.error()), OpenFailure::NoPages);
    EXPECT_FALSE(empty->needs_password());
}

} // namespace
