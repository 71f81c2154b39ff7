// The passport sheet's prints under wine: a job through the spooler read back from the test print
// server's spool, and the shell path through a print verb the test sets up in wine's prefix, with
// a PDF type that has none.
#include "../passport_output_fixture.hpp"

#include "../../platform/test_helpers.hpp"
#include "print_spool.hpp"
#include "win/pdf_print_verb.hpp"

#include <filesystem>
#include <regex>
#include <thread>

using namespace kestrolane;
using namespace passport_testing;
using testing_support::PdfPrintVerb;
namespace fs = std::filesystem;

TEST_F(PassportOutputTest, AJobThroughTheSpoolerReachesTheConfiguredPrinterAndLeavesNoFile)
{
    // Held as a copy: the C library's pointer into the environment goes when the fixture sets a variable.
    const char* from_env = std::getenv("KL_CUPS_FILE_QUEUE");
    const std::string queue = from_env ? from_env : "";
    auto spool = testing_support::print_spool_folder();
    if (queue.empty() || !spool)
        GTEST_SKIP() << "no test print server (tests/support/test-services starts one)";
    PassportWorkspace& w = ready({ .printer_support = true }, 1);
    config.set_printer("  " + queue + " ");
    testing_support::SpoolWatch watch(*spool);
    press_print();
    expect_told(DialogCall::Kind::Info, "Success", "Sent to " + queue + ".");
    EXPECT_EQ((imaging::Size { w.final_sheet_img()->width(), w.final_sheet_img()->height() }), (imaging::Size { 1800, 1200 }))
        << "the kept sheet is not turned";

    auto document = watch.next();
    ASSERT_TRUE(document) << "nothing reached " << queue;
    EXPECT_EQ(watch.arrived().size(), 0u) << "one job, one document";
    std::string postscript = kltest::read_file(testing_support::from_unix_path(*document));
    EXPECT_NE(postscript.find(std::string("%%Title: ") + PASSPORT_DOCUMENT_NAME), std::string::npos);
    EXPECT_TRUE(passport_print_files().empty()) << "a job leaves no file behind";
}

TEST_F(PassportOutputTest, AnUnknownPrinterIsAPrinterErrorAndNothingIsSpooled)
{
    auto spool = testing_support::print_spool_folder();
    if (!spool)
        GTEST_SKIP() << "no test print server (tests/support/test-services starts one)";
    ready({ .printer_support = true });
    config.set_printer("kl-no-such-queue");
    testing_support::SpoolWatch watch(*spool);
    press_print();
    const DialogCall& shown = only_message();
    EXPECT_EQ(shown.kind, DialogCall::Kind::Error);
    EXPECT_EQ(shown.title, "Printer Error");
    EXPECT_FALSE(shown.text.empty());
    expect_button_idle();
    EXPECT_TRUE(watch.arrived().empty());
}

TEST_F(PassportOutputTest, WithoutPrinterSupportThePrintVerbsCommandReceivesTheWholeSheet)
{
    if (!testing_support::runs_under_wine())
        GTEST_SKIP() << "the PDF association of a Windows PC is the operator's: this case sets one up in wine's prefix";
    const std::string received = scratch / "received.pdf";
    PdfPrintVerb verb(PdfPrintVerb::copying_to(received));
    ASSERT_TRUE(verb.registered());
    // A delay far longer than the test: the file is still there to be held against the copy.
    ready({ .printer_support = false, .shred_delay = std::chrono::hours(1) });
    config.set_printer("Office Laser");
    press_print();
    expect_told(DialogCall::Kind::Info, "Success", "Print job sent.");

    std::string copy = testing_support::whole_pdf_copy(received);
    ASSERT_FALSE(copy.empty()) << "the print verb's command wrote no whole PDF to " << received;
    std::vector<std::string> files = passport_print_files();
    ASSERT_EQ(files.size(), 1u) << "the print file waits for its delay";
    EXPECT_TRUE(std::regex_match(fs::path(files[0]).filename().string(), std::regex(R"(kl_passport_\d+\.pdf)"))) << files[0];
    EXPECT_EQ(copy, kltest::read_file(files[0])) << "the command got the print file as it was written";
    EXPECT_EQ(kltest::pdfinfo_field(received, "Page size").rfind("288 x 432 pts", 0), 0u) << kltest::pdfinfo_field(received, "Page size");
    EXPECT_EQ(kltest::pdfinfo_field(received, "Producer"), "Kestrolane V1.8.0");
}

TEST_F(PassportOutputTest, WithoutAPrintVerbForPdfTheShellPrintIsAPrinterErrorAndItsFileGoesAtOnce)
{
    if (!testing_support::runs_under_wine())
        GTEST_SKIP() << "the PDF association of a Windows PC is the operator's: this case sets one up in wine's prefix";
    PdfPrintVerb verb(std::nullopt);
    ASSERT_TRUE(verb.registered());
    ready({ .printer_support = false, .shred_delay = std::chrono::hours(1) });
    config.set_printer("Office Laser");
    press_print();
    // wine's words for the system's error of a file type without the verb.
    expect_told(DialogCall::Kind::Error, "Printer Error", "No associated application");
    EXPECT_TRUE(passport_print_files().empty()) << "nothing will read the print file";
}
