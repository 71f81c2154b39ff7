// The print engine's shell path on Windows: the page's PDF handed to the shell's "print" verb of
// the test's wine prefix, whose command copies it where the test reads it; the print file kept for
// its delay and shredded after it; and a PDF type without a print verb, which is a failed print.
#include "../engine_fixture.hpp"

#include "../../platform/test_helpers.hpp"
#include "win/pdf_print_verb.hpp"

#include <filesystem>
#include <regex>
#include <thread>

using namespace engine_testing;
namespace fs = std::filesystem;

namespace {

class EngineThroughTheShell : public Engine {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        if (IsSkipped())
            return;
        if (!runs_under_wine())
            GTEST_SKIP() << "the PDF association of a Windows PC is the operator's: these cases set one up in wine's prefix";
        config.set_printer("Office Laser");
        open_plain_sheet();
        boxes->watched = button;
    }
    static std::vector<std::string> print_files()
    {
        auto folder = temp_print_folder();
        if (!folder)
            return {};
        auto files = platform::list_private_files(*folder, PRINT_ENGINE_FILE_PREFIX, PRINT_FILE_SUFFIX);
        return files ? *files : std::vector<std::string> {};
    }
    void expect_sent()
    {
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown[0].kind, DialogCall::Kind::Info);
        EXPECT_EQ(boxes->shown[0].title, "Print Sent");
        EXPECT_EQ(boxes->shown[0].text, "Print job sent to Office Laser.");
        EXPECT_EQ(boxes->shown[0].button_text, SPOOLING_TEXT) << "the button says the job is on its way while the message shows";
        EXPECT_FALSE(win.exists()) << "the sheet closes once the job is handed over";
    }
};


} // namespace

TEST_F(EngineThroughTheShell, ThePrintVerbsCommandReceivesTheWholePrintFileWhichWaitsForItsDelay)
{
    const std::string received = scratch / "received.pdf";
    PdfPrintVerb verb(PdfPrintVerb::copying_to(received));
    ASSERT_TRUE(verb.registered());
    // A delay far longer than the test: the file is still there to be held against the copy.
    print_small_page(host_with(false, std::chrono::hours(1)));
    expect_sent();
    EXPECT_EQ(boxes->shown[0].print_files, 1u);

    std::string copy = testing_support::whole_pdf_copy(received);
    ASSERT_FALSE(copy.empty()) << "the print verb's command wrote no whole PDF to " << received;
    std::vector<std::string> files = print_files();
    ASSERT_EQ(files.size(), 1u) << "the print file waits for its delay";
    EXPECT_TRUE(std::regex_match(fs::path(files[0]).filename().string(), std::regex(R"(kestrolane_fw_\d+\.pdf)"))) << files[0];
    EXPECT_EQ(copy, kltest::read_file(files[0])) << "the command got the print file as it was written";
    EXPECT_EQ(kltest::pdfinfo_field(received, "Pages"), "1");
    EXPECT_EQ(kltest::pdfinfo_field(received, "Page size").rfind("59.52 x 84.24 pts", 0), 0u) << kltest::pdfinfo_field(received, "Page size");
    std::string images = kltest::run({ "pdfimages", "-list", received }).output;
    EXPECT_TRUE(std::regex_search(images, std::regex(R"(\s496\s+702\s+rgb\s+3\s+8\s+jpeg\s)"))) << images;
}

TEST_F(EngineThroughTheShell, AHandedOverPrintFileIsShreddedAfterItsDelay)
{
    PdfPrintVerb verb(PdfPrintVerb::doing_nothing());
    ASSERT_TRUE(verb.registered());
    print_small_page(host_with(false, std::chrono::milliseconds(500)));
    expect_sent();
    for (int i = 0; i < 400 && !print_files().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(print_files().empty()) << "shredded after its delay";
}

TEST_F(EngineThroughTheShell, WithoutAPrintVerbForPdfTheHandOverFailsAndTheOperatorIsToldSo)
{
    PdfPrintVerb verb(std::nullopt);
    ASSERT_TRUE(verb.registered());
    print_small_page(host_with(false, std::chrono::hours(1)));

    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].kind, DialogCall::Kind::Error);
    EXPECT_EQ(boxes->shown[0].title, "Printer Blocked/Offline");
    // wine's words for the system's error of a file type without the verb.
    EXPECT_EQ(boxes->shown[0].text, "Hardware Print failed:\nNo associated application");
    EXPECT_EQ(boxes->shown[0].print_files, 0u) << "nothing will read the print file: it goes before the message";
    EXPECT_TRUE(win.exists()) << "the operator can try again";
    expect_button_given_back();
}
