// The passport sheet on its way out without a print server: saved PDFs for a "PDF" printer, the
// missing printer, a cancelled save, and the module's clean-up at its first load.
#include "passport_output_fixture.hpp"

#include "../platform/test_helpers.hpp"

#include <filesystem>
#include <regex>

using namespace kestrolane;
using namespace passport_testing;
namespace fs = std::filesystem;

// Three stored configurations must end in the same message: nothing written by this test, a
// printer name of blanks, and text that is not JSON.
TEST_F(PassportOutputTest, WithoutAConfiguredPrinterItAsksForOneAndLeavesTheButton)
{
    ready({ .printer_support = true });
    for (const char* stored : { "", "{\"default_printer\": \"  \"}", "not json" }) {
        if (*stored)
            config.write(stored);
        // The calls add up over the loop, and expect_told wants exactly one message box, so the
        // box of the pass before has to go.
        dialogs().clear();
        press_print();
        SCOPED_TRACE(stored);
        expect_told(DialogCall::Kind::Error, "Setup Required", "Please select a Default Printer in Settings first.");
    }
}

TEST_F(PassportOutputTest, APdfPrinterSavesTheSheetAsA300DpiPdfWithItsInformation)
{
    // A case pairs a printer name with a layout and with what pdfinfo and pdfimages report of the
    // saved file.
    struct Case {
        const char* printer;
        bool printer_support;
        int layout;
        const char* page_size;
        const char* pixels;
    };
    // The names hold "pdf" in differing case and position. Page sizes follow from the pixels at
    // 300 dpi and 72 points an inch: 1200 px is 4 inches or 288 pts, and 2480 px is 595.2 pts.
    const Case cases[] = {
        { "Microsoft Print to PDF", true, 0, "288 x 432 pts", R"(\s1200\s+1800\s+rgb\s.*jpeg\s.*\s300\s+300\s)" },
        { "my pdf writer", false, 1, "432 x 288 pts", R"(\s1800\s+1200\s+rgb\s.*jpeg\s.*\s300\s+300\s)" },
        { "PdFCreator", true, 3, "595.2 x 841.92 pts", R"(\s2480\s+3508\s+rgb\s.*jpeg\s.*\s300\s+300\s)" },
    };
    for (const Case& c : cases) {
        // A workspace left by the case before is closed before ready() opens the next one.
        if (ws) {
            ws->window().destroy();
            pump();
        }
        // Whether print jobs are possible does not matter for a PDF printer.
        ready({ .printer_support = c.printer_support }, c.layout);
        // The printer is stored after the workspace opened, so the press has to work with a
        // configuration changed since then.
        config.set_printer(c.printer);
        std::string path = scratch / ("sheet-" + std::to_string(c.layout) + ".pdf");
        // The answer must be queued before the press, because a save dialog without one counts as
        // cancelled.
        dialogs().answer_file(path);
        press_print();
        ASSERT_FALSE(dialogs().calls().empty());
        const DialogCall& save = dialogs().calls()[0];
        EXPECT_EQ(save.kind, DialogCall::Kind::SaveFile) << c.printer;
        EXPECT_EQ(save.file_options.title, "Save");
        EXPECT_EQ(save.file_options.default_extension, ".pdf");
        ASSERT_EQ(save.file_options.file_types.size(), 1u);
        EXPECT_EQ(save.file_options.file_types[0].label, "PDF");
        SCOPED_TRACE(c.printer);
        expect_told(DialogCall::Kind::Info, "Saved", "PDF Saved.");

        EXPECT_EQ(kltest::pdfinfo_field(path, "Pages"), "1") << c.printer;
        // rfind from position 0 tests for a prefix, so a paper name that pdfinfo adds after the
        // size does no harm.
        EXPECT_EQ(kltest::pdfinfo_field(path, "Page size").rfind(c.page_size, 0), 0u) << kltest::pdfinfo_field(path, "Page size");
        EXPECT_EQ(kltest::pdfinfo_field(path, "Title"), "Kestrolane Secure Document");
        EXPECT_EQ(kltest::pdfinfo_field(path, "Producer"), "Kestrolane V1.8.0");
        EXPECT_EQ(kltest::pdfinfo_field(path, "Author"), "None");
        // The pattern follows the columns of pdfimages: width, height, colour, encoding, then both
        // resolutions.
        std::string images = kltest::run({ "pdfimages", "-list", path }).output;
        EXPECT_TRUE(std::regex_search(images, std::regex(c.pixels))) << images;
    }
}

TEST_F(PassportOutputTest, ACancelledSaveWritesNothingAndSaysNothing)
{
    ready({ .printer_support = true });
    config.set_printer("Save as PDF");
    // No file was queued as an answer, which is how these tests cancel the dialog.
    press_print();
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].kind, DialogCall::Kind::SaveFile);
    expect_button_idle();
    // The photo lies in this folder too, so the check is for the extension and not for an empty
    // folder.
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
    EXPECT_TRUE(passport_print_files().empty());
}

TEST_F(PassportOutputTest, TheFirstLoadShredsOnlyThePassportSheetsLeftoversAndLaterLoadsNothing)
{
    auto folder = temp_print_folder();
    ASSERT_TRUE(folder.ok()) << folder.message();
    auto leave = [&](const std::string& name) {
        std::string path = *folder + "/" + name;
        kltest::write_file(path, "%PDF-1.4 a citizen's photo");
        return path;
    };
    // Prefix and suffix alone decide: what stands between them may be a number, nothing at all or
    // text with a space.
    std::vector<std::string> shredded = { leave("kl_passport_1766400000.pdf"), leave("kl_passport_.pdf"), leave("kl_passport_x y.pdf") };
    // Near misses: a prefix or suffix in the wrong case, a suffix that does not end the name, and
    // another prefix.
    std::vector<std::string> kept = { leave("KL_PASSPORT_1.pdf"), leave("kl_passport_1.PDF"), leave("kl_passport_1.pdf.txt"), leave("kestrolane_fw_1.pdf") };

    // A load of its own: another test of this process may have loaded the module already.
    util::ModuleInit module(clean_up_passport_leftovers);
    ASSERT_TRUE(module.ensure_loaded().ok());
    for (const std::string& path : shredded)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const std::string& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;

    // This name would have been shredded at the first load, so its survival shows that the second
    // ensure_loaded did not run the clean-up again.
    std::string later = leave("kl_passport_1766400001.pdf");
    ASSERT_TRUE(module.ensure_loaded().ok());
    EXPECT_TRUE(fs::exists(later)) << "only the first load cleans up";
}
