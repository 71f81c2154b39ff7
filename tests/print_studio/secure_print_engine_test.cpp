// The print engine on the real print path: PDF files the operator names, jobs on the private test
// print server's file-device and cups-pdf queues, and the shell path with its shredded print file.
#include "tk_harness.hpp"

#include "print_fixtures.hpp"
#include "../platform/print_server_support.hpp"
#include "sheet_test_support.hpp"

#include "platform/printers.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/secure_print_engine.hpp"
#include "print_studio/temp_print_files.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

using namespace kestrolane;
using namespace print_fixtures;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The whole process prints from a home of its own.
const auto* const g_home = ::testing::AddGlobalTestEnvironment(new print_server::PrivateHome("engine-home"));

// Message boxes and save dialogs as the scripted double answers them, with what the print system
// and the print-file folder looked like at the moment each message showed.
class ObservingDialogs final : public tk::Dialogs {
public:
    struct Shown {
        DialogCall::Kind kind;
        std::string title, text, parent;
        std::optional<std::string> default_printer;
        std::size_t print_files = 0;
    };
    bool message(tk::MessageKind kind, const std::string& title, const std::string& text, const tk::Widget& parent) override
    {
        auto current = platform::default_printer();
        shown.push_back({ static_cast<DialogCall::Kind>(kind), title, text, parent.path(), current ? *current : std::nullopt, count_print_files() });
        if (title == throw_on)
            throw tk::Error("the message box could not be shown");
        return true;
    }
    std::optional<std::string> open_file(const tk::FileDialogOptions&, const tk::Widget&) override { return std::nullopt; }
    std::optional<std::string> save_file(const tk::FileDialogOptions& options, const tk::Widget& parent) override
    {
        save_options = options;
        save_parent = parent.path();
        return save_answer;
    }
    static std::size_t count_print_files()
    {
        auto folder = temp_print_folder();
        if (!folder)
            return 0;
        auto files = platform::list_private_files(*folder, PRINT_ENGINE_FILE_PREFIX, PRINT_FILE_SUFFIX);
        return files ? files->size() : 0;
    }

    std::vector<Shown> shown;
    std::optional<std::string> save_answer;
    tk::FileDialogOptions save_options;
    std::string save_parent;
    std::string throw_on;
};

class Engine : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        if (IsSkipped())
            return;
        auto observing = std::make_unique<ObservingDialogs>();
        boxes = observing.get();
        tk::set_dialogs(std::move(observing));
    }
    // A sheet of the engine's own: a window and its print button.
    void open_plain_sheet()
    {
        win = tk::Toplevel(host());
        button = tk::Button(win, { { "-text", PRINT_NOW_TEXT } });
        button.pack();
        pump();
    }
    void print_small_page(const PrintHost& host)
    {
        SecurePrintEngine::execute_print(win, button, card({ 10, 120, 200 }, false, 496, 702), host);
        pump();
    }
    // The real A4 sheet with one pair, its "🖨️ PRINT NOW" pressed.
    void press_print_on_a4_sheet(PrintHost print_host)
    {
        PrintQueue cards;
        cards.push_back({ rounded_front(), back_side() });
        auto* sheet = tk::open_window<A4PrintPreviewStudio>(host(), SheetMode::Single, std::move(cards), "national_id", std::move(print_host));
        pump();
        win = sheet->window();
        button = find_by_text(win, PRINT_NOW_TEXT).as<tk::Button>();
        button.invoke();
        pump();
    }
    void expect_button_given_back() const
    {
        ASSERT_TRUE(button.exists());
        EXPECT_EQ(button.cget("-text"), PRINT_NOW_TEXT);
        EXPECT_EQ(button.cget("-state"), "normal");
    }
    static PrintHost host_with(bool printer_support, std::chrono::milliseconds shred_delay = SHRED_DELAY)
    {
        PrintHost host = print_studio_host();
        host.printer_support = printer_support;
        host.shred_delay = shred_delay;
        return host;
    }
    static imaging::PdfInfo main_window_info()
    {
        return { .title = "Kestrolane Secure Document", .author = "None", .producer = "Kestrolane V2.0.0", .created = std::nullopt, .modified = std::nullopt };
    }

    // A queue of the test's own, configured as the printer: tests running at the same time never
    // see each other's jobs, and its first job is its newest.
    const char* configure_private_printer()
    {
        m_queue.emplace();
        if (!m_queue->added())
            return nullptr;
        config.set_printer(m_queue->name());
        return m_queue->name();
    }

    ObservingDialogs* boxes = nullptr;
    sheet_support::TestConfig config;
    kltest::ScratchFolder scratch { "engine" };
    kltest::ScopedEnv runtime_dir { "XDG_RUNTIME_DIR", scratch.path() };
    tk::Toplevel win;
    tk::Button button;

private:
    std::optional<print_server::PrivateQueue> m_queue;
};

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

TEST_F(Engine, APrinterJobArrivesWithItsNameAndOnePageWhileThePrinterIsTheDefault)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    const char* other = print_server::env("KL_CUPS_FILE_QUEUE");
    ASSERT_TRUE(platform::set_default_printer(other).ok());
    config.set_printer(std::string(" ") + queue + " ");
    press_print_on_a4_sheet(host_with(true));

    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].kind, DialogCall::Kind::Info);
    EXPECT_EQ(boxes->shown[0].title, "Print Sent");
    EXPECT_EQ(boxes->shown[0].text, std::string("Print job sent securely to ") + queue + ".");
    EXPECT_EQ(boxes->shown[0].default_printer, std::optional<std::string>(queue)) << "the default while the message shows";
    EXPECT_FALSE(win.exists());
    EXPECT_EQ(*platform::default_printer(), std::optional<std::string>(other)) << "the previous default is back";

    print_server::Job job = print_server::newest_job(queue);
    ASSERT_GT(job.id, 0);
    job = print_server::finished_job(queue, job.id);
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(job.title, "Kestrolane Secure Print");
    std::string document = scratch / "job.pdf";
    ASSERT_TRUE(print_server::fetch_document(job.id, document));
    EXPECT_EQ(kltest::pdfinfo_field(document, "Pages"), "1");
    std::string images = kltest::run({ "pdfimages", "-list", document }).output;
    EXPECT_TRUE(std::regex_search(images, std::regex(R"(\s4960\s+7016\s+rgb\s.*jpeg)"))) << images;
}

TEST_F(Engine, AUserWithoutADefaultPrinterHasNoneAfterAnyJob)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    const fs::path lpoptions = fs::path(std::getenv("HOME")) / ".cups" / "lpoptions";
    auto user_default_line = [&] {
        std::ifstream in(lpoptions);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("Default ", 0) == 0)
                return line;
        }
        return std::string();
    };
    struct Case {
        const char* what;
        std::string printer;
        const char* title;
    };
    const Case cases[] = {
        { "a job that prints", queue, "Print Sent" },
        { "a job that fails", "kl-no-such-queue", "Printer Blocked/Offline" },
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        fs::remove(lpoptions, ignored);
        ASSERT_EQ(*platform::default_printer(), std::nullopt) << "the test server itself names no default";
        boxes->shown.clear();
        config.set_printer(c.printer);
        open_plain_sheet();
        print_small_page(host_with(true));

        ASSERT_EQ(boxes->shown.size(), 1u) << c.what;
        EXPECT_EQ(boxes->shown[0].title, c.title) << c.what;
        if (c.printer == queue) {
            EXPECT_EQ(boxes->shown[0].default_printer, std::optional<std::string>(queue)) << "the default while the message shows";
        }
        EXPECT_EQ(*platform::default_printer(), std::nullopt) << c.what;
        EXPECT_EQ(user_default_line(), "") << c.what;
        if (win.exists())
            win.destroy();
    }
}

TEST_F(Engine, AFailedJobGivesTheButtonBackAndTheNextPressTriesAgain)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(platform::set_default_printer(queue).ok());
    open_plain_sheet();
    config.set_printer("kl-no-such-queue");
    print_small_page(host_with(true));
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].kind, DialogCall::Kind::Error);
    EXPECT_EQ(boxes->shown[0].title, "Printer Blocked/Offline");
    EXPECT_EQ(boxes->shown[0].text, "Hardware Print failed:\nThe printer or class does not exist.");
    EXPECT_TRUE(win.exists());
    expect_button_given_back();
    EXPECT_EQ(*platform::default_printer(), std::optional<std::string>(queue));

    config.set_printer(queue);
    print_small_page(host_with(true));
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(boxes->shown[1].title, "Print Sent");
    EXPECT_FALSE(win.exists());
    EXPECT_GT(print_server::newest_job(queue).id, 0);
}

TEST_F(Engine, WithoutPrinterSupportTheShellPrintsAPrivateFileThatIsShreddedAfterItsDelay)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(platform::set_default_printer(queue).ok());
    open_plain_sheet();
    print_small_page(host_with(false, std::chrono::milliseconds(300)));

    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].title, "Print Sent");
    EXPECT_EQ(boxes->shown[0].text, std::string("Print job sent to ") + queue + ".");
    EXPECT_EQ(boxes->shown[0].print_files, 1u) << "the print file waits for its delay";
    EXPECT_FALSE(win.exists());

    print_server::Job job = print_server::finished_job(queue, print_server::newest_job(queue).id);
    ASSERT_GT(job.id, 0);
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(std::regex_match(job.title, std::regex(R"(kestrolane_fw_\d+\.pdf)"))) << job.title;
    std::string document = scratch / "shell.pdf";
    ASSERT_TRUE(print_server::fetch_document(job.id, document));
    EXPECT_EQ(kltest::pdfinfo_field(document, "Pages"), "1");
    EXPECT_EQ(kltest::pdfinfo_field(document, "Page size").rfind("59.52 x 84.24 pts", 0), 0u) << kltest::pdfinfo_field(document, "Page size");

    for (int i = 0; i < 200 && ObservingDialogs::count_print_files() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(ObservingDialogs::count_print_files(), 0u) << "shredded after its delay";
}

TEST_F(Engine, WithoutAPrivateFolderAShellPrintSaysWhichFolderAndWhyAndAPdfSaveStillWorks)
{
    std::string folder = scratch / "kestrolane";
    struct Case {
        const char* what;
        std::function<void()> take;
        std::string reason;
    };
    const Case cases[] = {
        { "a file", [&] { kltest::write_file(folder, "x"); }, "The private temporary folder " + folder + " is not a real folder." },
        { "a link", [&] { ASSERT_EQ(symlink(scratch.path().c_str(), folder.c_str()), 0); }, "The private temporary folder " + folder + " is not a real folder." },
        { "another account's folder",
            [&] {
                ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
                ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
            },
            "The private temporary folder " + folder + " belongs to another user." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another account's folder" && geteuid() != 0)
            continue; // only root can give a folder away
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        c.take();
        boxes->shown.clear();
        config.set_printer("Office Laser");
        open_plain_sheet();
        print_small_page(host_with(false));
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown[0].title, "Printer Blocked/Offline");
        EXPECT_EQ(boxes->shown[0].text, "Hardware Print failed:\n" + c.reason);
        expect_button_given_back();
        win.destroy();

        // A print job spools its page in the same folder, so it says the same.
        if (const char* file_queue = print_server::env("KL_CUPS_FILE_QUEUE"); file_queue && print_server::env("CUPS_SERVER")) {
            boxes->shown.clear();
            config.set_printer(file_queue);
            open_plain_sheet();
            print_small_page(host_with(true));
            ASSERT_EQ(boxes->shown.size(), 1u);
            EXPECT_EQ(boxes->shown[0].text, "Hardware Print failed:\n" + c.reason);
            win.destroy();
        }

        boxes->shown.clear();
        config.set_printer("kl-pdf");
        boxes->save_answer = scratch / "saved.pdf";
        open_plain_sheet();
        print_small_page(host_with(false));
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown[0].text, "PDF Saved.");
        EXPECT_TRUE(fs::is_regular_file(scratch / "saved.pdf"));
    }
}

TEST_F(Engine, ASentJobStaysSentWhenItsMessageCannotBeShown)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    boxes->throw_on = "Print Sent";
    open_plain_sheet();
    print_small_page(host_with(true));
    ASSERT_EQ(boxes->shown.size(), 1u) << "no \"Printer Blocked/Offline\" after it";
    EXPECT_EQ(boxes->shown[0].title, "Print Sent");
    EXPECT_FALSE(win.exists());
    EXPECT_GT(print_server::newest_job(queue).id, 0);
}

TEST_F(Engine, ASheetClosedWhileTheJobStartsTakesTheJobWithIt)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    open_plain_sheet();
    // The close box, clicked while the button showed its spooling text.
    win.after_idle([w = win] { w.destroy(); });
    print_small_page(host_with(true));
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_FALSE(win.exists());
    EXPECT_EQ(print_server::newest_job(queue).id, 0) << "nothing reached the printer";
}

TEST_F(Engine, AJobThroughCupsPdfLandsAsAPdf)
{
    REQUIRE_PRINT_SERVER();
    const char* pdf_queue = print_server::env("KL_CUPS_PDF_QUEUE");
    const char* out = print_server::env("KL_CUPS_PDF_OUT");
    if (!pdf_queue || !out)
        GTEST_SKIP() << "the test print server has no cups-pdf queue (it needs root)";
    // A queue whose name holds "PDF" would save a file instead: the job goes through a class of
    // another name that holds the cups-pdf queue.
    std::string klass = "kl-sheet-" + std::to_string(getpid());
    ASSERT_EQ(kltest::run({ "lpadmin", "-h", print_server::env("CUPS_SERVER"), "-p", pdf_queue, "-c", klass }).exit_code, 0);
    ASSERT_EQ(kltest::run({ "cupsenable", "-h", print_server::env("CUPS_SERVER"), klass }).exit_code, 0);
    ASSERT_EQ(kltest::run({ "cupsaccept", "-h", print_server::env("CUPS_SERVER"), klass }).exit_code, 0);
    auto started = fs::file_time_type::clock::now();
    config.set_printer(klass);
    press_print_on_a4_sheet(host_with(true));
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].title, "Print Sent");
    print_server::Job job = print_server::finished_job(klass.c_str(), print_server::newest_job(klass.c_str()).id);
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);

    std::string landed;
    for (int i = 0; i < 400 && landed.empty(); ++i) {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(out, ignored)) {
            std::string name = entry.path().filename();
            if (name.find("Kestrolane_Secure_Print") != std::string::npos && entry.last_write_time() >= started)
                landed = entry.path();
        }
        if (landed.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kltest::run({ "lpadmin", "-h", print_server::env("CUPS_SERVER"), "-x", klass });
    ASSERT_FALSE(landed.empty()) << "no PDF of the job in " << out;
    std::string copy = scratch / "landed.pdf";
    fs::copy_file(landed, copy);
    fs::remove(landed);
    EXPECT_EQ(kltest::pdfinfo_field(copy, "Pages"), "1");
}
