// The passport sheet's jobs on the private test print server, read back through the CUPS API, and
// the shell path with its shredded print file; and a print files' folder that is not a real folder.
#include "../passport_output_fixture.hpp"

#include "../../platform/print_server_support.hpp"

#include "platform/printers.hpp"

#include <filesystem>
#include <regex>
#include <thread>

using namespace kestrolane;
using namespace passport_testing;
namespace fs = std::filesystem;

namespace {

// The whole process prints from a home of its own.
const auto* const g_home = ::testing::AddGlobalTestEnvironment(new print_server::PrivateHome("passport-home"));

} // namespace

TEST_F(PassportOutputTest, AJobReachesTheConfiguredPrinterTurnedToItsPaper)
{
    REQUIRE_PRINT_SERVER();
    // A queue of the test's own, so that tests running at the same time never see each other's jobs.
    print_server::PrivateQueue private_queue;
    ASSERT_TRUE(private_queue.added());
    const char* queue = private_queue.name();
    // The landscape sheet on upright paper is turned; the kept sheet is not.
    PassportWorkspace& w = ready({ .printer_support = true }, 1);
    config.set_printer(std::string("  ") + queue + " ");
    press_print();
    expect_told(DialogCall::Kind::Info, "Success", std::string("Sent to ") + queue + ".");
    EXPECT_EQ((imaging::Size { w.final_sheet_img()->width(), w.final_sheet_img()->height() }), (imaging::Size { 1800, 1200 }));

    print_server::Job job = print_server::finished_job(queue, print_server::newest_job(queue).id);
    ASSERT_GT(job.id, 0);
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(job.title, PASSPORT_DOCUMENT_NAME);
    std::string document = scratch / "job.pdf";
    ASSERT_TRUE(print_server::fetch_document(job.id, document));
    EXPECT_EQ(kltest::pdfinfo_field(document, "Pages"), "1");
    std::string images = kltest::run({ "pdfimages", "-list", document }).output;
    EXPECT_TRUE(std::regex_search(images, std::regex(R"(\s1200\s+1800\s+rgb\s)"))) << images;
    EXPECT_TRUE(passport_print_files().empty()) << "a job leaves no file behind";
}

TEST_F(PassportOutputTest, AnUnknownPrinterIsAPrinterErrorAndTheButtonComesBack)
{
    REQUIRE_PRINT_SERVER();
    ready({ .printer_support = true });
    config.set_printer("kl-no-such-queue");
    press_print();
    expect_told(DialogCall::Kind::Error, "Printer Error", "The printer or class does not exist.");
}

TEST_F(PassportOutputTest, WithoutPrinterSupportTheShellPrintsAPrivateFileShreddedAfterItsDelay)
{
    REQUIRE_PRINT_SERVER();
    // A queue of the test's own, so that tests running at the same time never see each other's jobs.
    print_server::PrivateQueue private_queue;
    ASSERT_TRUE(private_queue.added());
    const char* queue = private_queue.name();
    // The shell prints on this user's default printer, whatever printer is configured.
    ASSERT_TRUE(platform::set_default_printer(queue).ok());
    config.set_printer(print_server::env("KL_CUPS_FILE_QUEUE"));
    // Opened while print jobs were possible: what counts is the moment of the press.
    ASSERT_TRUE(PASSPORT_PRINTER_SUPPORT());
    ready({ .printer_support = passport_module_output().printer_support, .shred_delay = std::chrono::milliseconds(400) });
    kltest::ScopedEnv no_support(platform::NO_PRINTER_SUPPORT_ENV, "1");
    ASSERT_FALSE(PASSPORT_PRINTER_SUPPORT());
    press_print();
    expect_told(DialogCall::Kind::Info, "Success", "Print job sent.");

    print_server::Job job = print_server::finished_job(queue, print_server::newest_job(queue).id);
    ASSERT_GT(job.id, 0);
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(std::regex_match(job.title, std::regex(R"(kl_passport_\d+\.pdf)"))) << job.title;
    std::string document = scratch / "shell.pdf";
    ASSERT_TRUE(print_server::fetch_document(job.id, document));
    EXPECT_EQ(kltest::pdfinfo_field(document, "Page size").rfind("288 x 432 pts", 0), 0u) << kltest::pdfinfo_field(document, "Page size");
    EXPECT_EQ(kltest::pdfinfo_field(document, "Producer"), "Kestrolane V1.8.0");

    for (int i = 0; i < 200 && !passport_print_files().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(passport_print_files().empty()) << "shredded after its delay";
}

TEST_F(PassportOutputTest, AShellPrintThePrintSystemRefusesIsAPrinterErrorAndItsFileGoesAtOnce)
{
    REQUIRE_PRINT_SERVER();
    // This user has no default printer, and the test server names none: the shell has nowhere to
    // send the file, whatever printer is configured.
    std::error_code ignored;
    fs::remove(fs::path(std::getenv("HOME")) / ".cups" / "lpoptions", ignored);
    ASSERT_EQ(*platform::default_printer(), std::nullopt);
    config.set_printer(print_server::env("KL_CUPS_FILE_QUEUE"));
    ready({ .printer_support = false, .shred_delay = std::chrono::hours(1) });
    press_print();
    expect_told(DialogCall::Kind::Error, "Printer Error", "There is no default printer.");
    EXPECT_TRUE(passport_print_files().empty()) << "nothing will read the print file";
}

TEST_F(PassportOutputTest, AWorkspaceOpenedWhileThePrintServerWasAwayPrintsOnTheConfiguredPrinterOnceItIsBack)
{
    REQUIRE_PRINT_SERVER();
    // A queue of the test's own, so that tests running at the same time never see each other's jobs.
    print_server::PrivateQueue private_queue;
    ASSERT_TRUE(private_queue.added());
    const char* queue = private_queue.name();
    config.set_printer(queue);
    {
        kltest::ScopedEnv no_support(platform::NO_PRINTER_SUPPORT_ENV, "1");
        ready({ .printer_support = passport_module_output().printer_support });
    }
    press_print();
    expect_told(DialogCall::Kind::Info, "Success", std::string("Sent to ") + queue + ".");
    print_server::Job job = print_server::finished_job(queue, print_server::newest_job(queue).id);
    ASSERT_GT(job.id, 0);
    EXPECT_EQ(job.title, PASSPORT_DOCUMENT_NAME);
}

TEST_F(PassportOutputTest, WithoutAPrivateFolderTheWorkspaceLoadsAndOnlyTheShellPrintSaysWhy)
{
    // Someone's file where our folder belongs: the load skips the clean-up; the sheet is built and
    // only the print that needs a print file is refused, naming the folder and the reason.
    fs::path planted = fs::path(scratch.path()) / "kestrolane";
    kltest::write_file(planted, "not ours");
    kltest::ScopedEnv no_support(platform::NO_PRINTER_SUPPORT_ENV, "1");
    ASSERT_TRUE(passport_module().ensure_loaded().ok());
    config.set_printer("Office Laser");
    ready({ .printer_support = false });
    press_print();
    expect_told(DialogCall::Kind::Error, "Printer Error", "The private temporary folder " + planted.string() + " is not a real folder.");
    EXPECT_EQ(kltest::read_file(planted), "not ours");
}
