// The print engine where no print server is needed: which printers mean PDF, where a page goes on
// the printable area, no configured printer, and PDF mode's saved page.
#include "engine_fixture.hpp"

#include "../platform/test_helpers.hpp"

#include <filesystem>
#include <regex>

using namespace engine_testing;
namespace fs = std::filesystem;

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
    };
    for (const Case& c : cases) {
        platform::PixelRect box = page_box_on(c.area, c.page_w, c.page_h);
        EXPECT_EQ(std::make_tuple(box.x, box.y, box.width, box.height), std::make_tuple(c.box.x, c.box.y, c.box.width, c.box.height))
            << c.area.width << "x" << c.area.height << " @" << c.area.dpi_x;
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
