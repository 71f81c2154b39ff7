// The passport sheet on its way out: saved PDFs for a "PDF" printer, jobs on the private test print
// server, the shell path with its shredded print file, and the module's clean-up at its first load.
#include "passport_fixture.hpp"

#include "../platform/print_server_support.hpp"

#include "platform/printers.hpp"
#include "platform/private_temp.hpp"
#include "print_studio/temp_print_files.hpp"

#include <filesystem>
#include <regex>
#include <thread>

using namespace kestrolane;
using namespace passport_testing;
namespace fs = std::filesystem;

namespace {

// The whole process prints from a home of its own.
const auto* const g_home = ::testing::AddGlobalTestEnvironment(new print_server::PrivateHome("passport-home"));

std::vector<std::string> passport_print_files()
{
    auto folder = temp_print_folder();
    if (!folder)
        return {};
    auto files = platform::list_private_files(*folder, PASSPORT_FILE_PREFIX, PRINT_FILE_SUFFIX);
    return files ? *files : std::vector<std::string> {};
}

class PassportOutputTest : public PassportTest {
protected:
    // The workspace with a photo loaded in the layout of `layout_index`, ready to print.
    PassportWorkspace& ready(PassportOutput output, int layout_index = 0)
    {
        PassportWorkspace& w = open(output);
        choose_photo(write_photo("face.jpg", { 200, 160, 130 }));
        pick_layout(layout_index);
        dialogs().clear();
        return w;
    }
    void press_print()
    {
        ws->print_btn().invoke();
        pump();
    }
    void expect_button_idle() const
    {
        EXPECT_EQ(ws->print_btn().cget("-text"), PASSPORT_PRINT_TEXT);
        EXPECT_EQ(ws->print_btn().cget("-state"), "normal");
    }
    const DialogCall& only_message() const
    {
        static const DialogCall none { DialogCall::Kind::Info, "<none>", "", {}, "" };
        std::vector<const DialogCall*> messages;
        for (const DialogCall& call : const_cast<PassportOutputTest*>(this)->dialogs().calls())
            if (call.kind != DialogCall::Kind::SaveFile)
                messages.push_back(&call);
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? none : *messages.back();
    }
    // The one message box of the press, and the button idle again after it.
    void expect_told(DialogCall::Kind kind, const std::string& title, const std::string& text) const
    {
        const DialogCall& shown = only_message();
        EXPECT_EQ(shown.kind, kind);
        EXPECT_EQ(shown.title, title);
        EXPECT_EQ(shown.text, text);
        expect_button_idle();
    }
    // A queue of the test's own, so that tests running at the same time never see each other's jobs.
    const char* private_queue()
    {
        m_queue.emplace();
        return m_queue->added() ? m_queue->name() : nullptr;
    }

    sheet_support::TestConfig config;
    kltest::ScopedEnv runtime_dir { "XDG_RUNTIME_DIR", scratch.path() };

private:
    std::optional<print_server::PrivateQueue> m_queue;
};

} // namespace

TEST_F(PassportOutputTest, WithoutAConfiguredPrinterItAsksForOneAndLeavesTheButton)
{
    ready({ .printer_support = true });
    for (const char* stored : { "", "{\"default_printer\": \"  \"}", "not json" }) {
        if (*stored)
            config.write(stored);
        dialogs().clear();
        press_print();
        SCOPED_TRACE(stored);
        expect_told(DialogCall::Kind::Error, "Setup Required", "Please select a Default Printer in Settings first.");
    }
}

TEST_F(PassportOutputTest, APdfPrinterSavesTheSheetAsA300DpiPdfWithItsInformation)
{
    struct Case {
        const char* printer;
        bool printer_support;
        int layout;
        const char* page_size;
        const char* pixels;
    };
    const Case cases[] = {
        { "Microsoft Print to PDF", true, 0, "288 x 432 pts", R"(\s1200\s+1800\s+rgb\s.*jpeg\s.*\s300\s+300\s)" },
        { "my pdf writer", false, 1, "432 x 288 pts", R"(\s1800\s+1200\s+rgb\s.*jpeg\s.*\s300\s+300\s)" },
        { "PdFCreator", true, 3, "595.2 x 841.92 pts", R"(\s2480\s+3508\s+rgb\s.*jpeg\s.*\s300\s+300\s)" },
    };
    for (const Case& c : cases) {
        if (ws) {
            ws->window().destroy();
            pump();
        }
        // Whether print jobs are possible does not matter for a PDF printer.
        ready({ .printer_support = c.printer_support }, c.layout);
        config.set_printer(c.printer);
        std::string path = scratch / ("sheet-" + std::to_string(c.layout) + ".pdf");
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
        EXPECT_EQ(kltest::pdfinfo_field(path, "Page size").rfind(c.page_size, 0), 0u) << kltest::pdfinfo_field(path, "Page size");
        EXPECT_EQ(kltest::pdfinfo_field(path, "Title"), "Kestrolane Secure Document");
        EXPECT_EQ(kltest::pdfinfo_field(path, "Producer"), "Kestrolane V1.8.0");
        EXPECT_EQ(kltest::pdfinfo_field(path, "Author"), "None");
        std::string images = kltest::run({ "pdfimages", "-list", path }).output;
        EXPECT_TRUE(std::regex_search(images, std::regex(c.pixels))) << images;
    }
}

TEST_F(PassportOutputTest, ACancelledSaveWritesNothingAndSaysNothing)
{
    ready({ .printer_support = true });
    config.set_printer("Save as PDF");
    press_print();
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].kind, DialogCall::Kind::SaveFile);
    expect_button_idle();
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
    EXPECT_TRUE(passport_print_files().empty());
}

TEST_F(PassportOutputTest, AJobReachesTheConfiguredPrinterTurnedToItsPaper)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = private_queue();
    ASSERT_NE(queue, nullptr);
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
    const char* queue = private_queue();
    ASSERT_NE(queue, nullptr);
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

TEST_F(PassportOutputTest, AWorkspaceOpenedWhileThePrintServerWasAwayPrintsOnTheConfiguredPrinterOnceItIsBack)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = private_queue();
    ASSERT_NE(queue, nullptr);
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

TEST_F(PassportOutputTest, TheFirstLoadShredsOnlyThePassportSheetsLeftoversAndLaterLoadsNothing)
{
    auto folder = temp_print_folder();
    ASSERT_TRUE(folder.ok()) << folder.message();
    auto leave = [&](const std::string& name) {
        std::string path = *folder + "/" + name;
        kltest::write_file(path, "%PDF-1.4 a citizen's photo");
        return path;
    };
    std::vector<std::string> shredded = { leave("kl_passport_1766400000.pdf"), leave("kl_passport_.pdf"), leave("kl_passport_x y.pdf") };
    std::vector<std::string> kept = { leave("KL_PASSPORT_1.pdf"), leave("kl_passport_1.PDF"), leave("kl_passport_1.pdf.txt"), leave("kestrolane_fw_1.pdf") };

    // A load of its own: another test of this process may have loaded the module already.
    util::ModuleInit module(clean_up_passport_leftovers);
    ASSERT_TRUE(module.ensure_loaded().ok());
    for (const std::string& path : shredded)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const std::string& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;

    std::string later = leave("kl_passport_1766400001.pdf");
    ASSERT_TRUE(module.ensure_loaded().ok());
    EXPECT_TRUE(fs::exists(later)) << "only the first load cleans up";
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
