// The print engine where no print server is needed: which printers mean PDF, where a page goes on
// the printable area, no configured printer, and PDF mode's saved page.
#include "engine_fixture.hpp"

#include "../platform/test_helpers.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <tuple>
#include <vector>

using namespace engine_testing;
namespace fs = std::filesystem;

namespace {

// The first 8-bit quantisation table of a JPEG file (its luminance table), in the order the file
// stores it; empty when the file holds none before its first scan.
std::vector<int> first_quant_table(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xDA) {
        const std::size_t length = std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (bytes[at + 1] == 0xDB && bytes[at + 4] == 0 && at + 5 + 64 <= bytes.size())
            return std::vector<int>(bytes.begin() + at + 5, bytes.begin() + at + 5 + 64);
        at += 2 + length;
    }
    return {};
}

// The luminance table of ITU-T T.81 Annex K scaled for a quality on the IJG scale (the scaling its
// reference encoder publishes), in zigzag order, as a baseline JPEG stores it.
std::vector<int> annex_k_luminance(int quality)
{
    static const int natural[64] = { 16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17,
        22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72,
        92, 95, 98, 112, 100, 103, 99 };
    static const int zigzag[64] = { 0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,
        7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47,
        55, 62, 63 };
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<int> table;
    for (int index : zigzag)
        table.push_back(std::clamp((natural[index] * scale + 50) / 100, 1, 255));
    return table;
}

} // namespace

TEST(PrintEngine, PdfPrintersAreNamedPdfInAnyCase)
{
    for (const char* name : { "Microsoft Print to PDF", "kl-pdf", "My pDf writer", "PDF" })
        EXPECT_TRUE(is_pdf_printer(name)) << name;
    for (const char* name : { "HP LaserJet", "P D F", "kl-file", "" })
        EXPECT_FALSE(is_pdf_printer(name)) << name;
}

TEST(PrintEngine, ThePageKeepsItsPhysicalSizeOnThePrintableArea)
{
    struct Case {
        platform::PrintableArea area;
        int page_w, page_h;
        platform::PixelRect box;
    };
    const Case cases[] = {
        { { 4961, 7016, 600, 600 }, 4960, 7016, { 0, 0, 4960, 7016 } }, // A4 edge to edge
        { { 4961, 7016, 600, 600 }, 2400, 3600, { 0, 0, 2400, 3600 } }, // a 4x6 page on A4 paper: not enlarged
        { { 2380, 3408, 300, 300 }, 4960, 7016, { 0, 0, 2380, 3366 } }, // A4 with margins at 300 dpi: shrunk evenly
        { { 1200, 1800, 300, 300 }, 2400, 3600, { 0, 0, 1200, 1800 } },
        { { 0, 0, 600, 600 }, 4960, 7016, { 0, 0, 0, 0 } },
        { { 0, 100, 600, 600 }, 50, 50, { 0, 0, 0, 0 } },       // no width to print on
        { { 100, 0, 600, 600 }, 50, 50, { 0, 0, 0, 0 } },       // no height to print on
        { { 100, 1, 600, 600 }, 50, 50, { 0, 0, 1, 1 } },       // one row of dots: shrunk to a dot, not dropped
        { { 1000, 1000, 600, 600 }, 0, 100, { 0, 0, 0, 0 } },   // an empty page
        { { 1000, 1000, 600, 600 }, 100, 0, { 0, 0, 0, 0 } },
        { { 1000, 1000, 0, 0 }, 500, 400, { 0, 0, 500, 400 } }, // no resolution known: taken as the page's own
        { { 1000, 1000, 300, 1200 }, 500, 400, { 0, 0, 250, 800 } },
        { { 1000, 1000, 600, 600 }, 1, 1, { 0, 0, 1, 1 } },       // a one-dot page is printed as one dot
        { { 1000, 1, 600, 600 }, 10, 1000, { 0, 0, 1, 1 } },      // shrunk under a dot across: kept at one
        { { 1, 1000, 600, 600 }, 1000, 10, { 0, 0, 1, 1 } },      // and the same down
    };
    for (const Case& c : cases) {
        platform::PixelRect box = page_box_on(c.area, c.page_w, c.page_h);
        EXPECT_EQ(std::make_tuple(box.x, box.y, box.width, box.height), std::make_tuple(c.box.x, c.box.y, c.box.width, c.box.height))
            << c.area.width << "x" << c.area.height << " @" << c.area.dpi_x;
    }
}

TEST(PrintEngine, TheWholePageIsDrawnOnItsBlankOrOnAWhitePageOfItsOwnShape)
{
    // A 6 x 4 RGB page whose bands mark the second pixel of every row black.
    auto page_of = [](imaging::Image blank) {
        imaging::BandSource bands { .width = 6, .height = 4, .mode = imaging::Mode::RGB, .draw = [](imaging::Image& band, int) {
            for (int y = 0; y < band.height(); ++y)
                std::fill_n(band.data() + (y * band.width() + 1) * 3, 3, 0);
            return util::Status {};
        } };
        return PrintPage(std::move(bands), std::move(blank));
    };
    std::vector<std::uint8_t> expected(6 * 4 * 3, 255);
    for (int y = 0; y < 4; ++y)
        std::fill_n(expected.begin() + (y * 6 + 1) * 3, 3, 0);

    struct Case {
        const char* what;
        imaging::Image blank;
        bool reused;
    };
    Case cases[] = {
        { "no blank", imaging::Image(), false },
        { "a blank one row short", imaging::new_image(6, 3, imaging::Mode::RGB, imaging::kWhite), false },
        { "a blank one column short", imaging::new_image(5, 4, imaging::Mode::RGB, imaging::kWhite), false },
        { "a grey blank", imaging::new_image(6, 4, imaging::Mode::L, imaging::kWhite), false },
        { "the page's own blank", imaging::new_image(6, 4, imaging::Mode::RGB, imaging::kWhite), true },
    };
    for (Case& c : cases) {
        const std::uint8_t* blank_pixels = c.blank.data();
        PrintPage page = page_of(std::move(c.blank));
        util::Result<imaging::Image> whole = page.take_whole();
        ASSERT_TRUE(whole.ok()) << c.what << ": " << whole.message();
        ASSERT_EQ(std::make_tuple(whole->width(), whole->height(), whole->mode()), std::make_tuple(6, 4, imaging::Mode::RGB)) << c.what;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), whole->data())) << c.what;
        // The blank the sheet prepared while it was shown saves making a page at the press.
        EXPECT_EQ(whole->data() == blank_pixels, c.reused) << c.what;
    }
}

TEST_F(Engine, WithoutAConfiguredPrinterNothingHappens)
{
    open_plain_sheet();
    // A name of a no-break space and an ideographic space is as blank as one of plain spaces.
    for (const char* stored : { "", "{\"default_printer\": \"   \"}", "{\"default_printer\": \"\\u00a0\\u3000\"}", "{\"other\": 1}" }) {
        if (*stored)
            config.write(stored);
        print_small_page(host_with(true));
    }
    ASSERT_EQ(boxes->shown.size(), 4u);
    for (const auto& shown : boxes->shown) {
        EXPECT_EQ(shown.kind, DialogCall::Kind::Error);
        EXPECT_EQ(shown.title, "Setup Required");
        EXPECT_EQ(shown.text, "Please select your hardware printer first in settings.");
        EXPECT_EQ(shown.parent, win.path());
    }
    EXPECT_TRUE(win.exists());
    expect_button_given_back();
}

TEST_F(Engine, PdfModeSavesTheA4PageAt600DpiWithTheHostsDocumentInformation)
{
    struct Case {
        const char* name;
        PrintHost host;
        bool info;
    };
    const Case cases[] = {
        { "main", PrintHost { main_window_info(), false, SHRED_DELAY }, true },
        { "print_studio", print_studio_host(), false },
    };
    config.set_printer("  Microsoft Print to PDF ");
    for (const Case& c : cases) {
        boxes->shown.clear();
        std::string path = scratch / (std::string(c.name) + " sheet.pdf");
        boxes->save_answer = path;
        press_print_on_a4_sheet(c.host);

        EXPECT_EQ(boxes->save_options.title, "Save as PDF");
        EXPECT_EQ(boxes->save_options.default_extension, ".pdf");
        ASSERT_EQ(boxes->save_options.file_types.size(), 1u);
        EXPECT_EQ(boxes->save_options.file_types[0].label, "PDF files");
        EXPECT_EQ(boxes->save_options.file_types[0].patterns, std::vector<std::string> { "*.pdf" });
        EXPECT_EQ(boxes->save_parent, ".") << "the save dialog belongs to the main window";
        ASSERT_EQ(boxes->shown.size(), 1u) << c.name;
        EXPECT_EQ(boxes->shown[0].title, "Success");
        EXPECT_EQ(boxes->shown[0].text, "PDF Saved.");
        EXPECT_EQ(boxes->shown[0].parent, win.path());
        EXPECT_FALSE(win.exists()) << "the sheet closes after the save";

        EXPECT_EQ(kltest::pdfinfo_field(path, "Pages"), "1") << c.name;
        EXPECT_EQ(kltest::pdfinfo_field(path, "Page size").rfind("595.2 x 841.92 pts", 0), 0u) << kltest::pdfinfo_field(path, "Page size");
        std::string images = kltest::run({ "pdfimages", "-list", path }).output;
        EXPECT_TRUE(std::regex_search(images, std::regex(R"(\s4960\s+7016\s+rgb\s+3\s+8\s+jpeg\s+no\s+\d+\s+0\s+600\s+600\s)"))) << images;
        // The page's JPEG is written at quality 95.
        const std::string prefix = scratch / (std::string(c.name) + "-page");
        ASSERT_EQ(kltest::run({ "pdfimages", "-j", path, prefix }).exit_code, 0);
        EXPECT_EQ(first_quant_table(prefix + "-000.jpg"), annex_k_luminance(95)) << c.name;
        EXPECT_EQ(kltest::pdfinfo_field(path, "Title"), c.info ? "Kestrolane Secure Document" : "") << c.name;
        EXPECT_EQ(kltest::pdfinfo_field(path, "Author"), c.info ? "None" : "") << c.name;
        EXPECT_EQ(kltest::pdfinfo_field(path, "Producer"), c.info ? "Kestrolane V2.0.0" : "") << c.name;
    }
}

TEST_F(Engine, ACancelledOrFailedSaveLeavesTheSheetOpen)
{
    config.set_printer("kl-pdf");
    open_plain_sheet();
    print_small_page(host_with(false));
    EXPECT_TRUE(boxes->shown.empty()) << "a cancelled save dialog says nothing";
    EXPECT_TRUE(win.exists());
    expect_button_given_back();

    boxes->save_answer = scratch / "no such folder/sheet.pdf";
    print_small_page(host_with(false));
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].kind, DialogCall::Kind::Error);
    EXPECT_EQ(boxes->shown[0].title, "Error");
    EXPECT_FALSE(boxes->shown[0].text.empty());
    EXPECT_TRUE(win.exists()) << "the operator can save again elsewhere";
    expect_button_given_back();
    EXPECT_FALSE(fs::exists(scratch / "no such folder"));
}
