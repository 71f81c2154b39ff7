// The print engine on the real print path: jobs on the private test print server's file-device and
// cups-pdf queues read back through the CUPS API, the shell path with its shredded print file, and
// print folders taken by links and other accounts.
#include "engine_fixture.hpp"

#include "../platform/print_server_support.hpp"
#include "print_studio/print_studio_module.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace engine_testing;
namespace fs = std::filesystem;

namespace {

// The whole process prints from a home of its own.
const auto* const g_home = ::testing::AddGlobalTestEnvironment(new print_server::PrivateHome("engine-home"));

// Adds a print queue to the engine fixture. Tests call REQUIRE_PRINT_SERVER() first, then
// configure_private_printer(), and check its result before they use the name.
class EngineOnCups : public Engine {
protected:
    // A queue of the test's own, configured as the printer: tests running at the same time never
    // see each other's jobs, and its first job is its newest.
    const char* configure_private_printer()
    {
        // The queue is made here and not in the fixture's constructor, so a test that never asks
        // for one needs no print server. A second call would replace the queue and leave the name
        // returned earlier dangling.
        m_queue.emplace();
        // A null name is how a failed set-up reaches the test: ASSERT_NE in the caller then stops
        // it, which an assertion in this helper could not do.
        if (!m_queue->added())
            return nullptr;
        config.set_printer(m_queue->name());
        return m_queue->name();
    }

private:
    std::optional<print_server::PrivateQueue> m_queue;
};

} // namespace

TEST_F(EngineOnCups, APrinterJobArrivesWithItsNameAndOnePageWhileThePrinterIsTheDefault)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    // The user's default is deliberately a different queue from the configured one. Only then can
    // the checks tell that the default was switched for the job and put back afterwards.
    const char* other = print_server::env("KL_CUPS_FILE_QUEUE");
    ASSERT_TRUE(platform::set_default_printer(other).ok());
    // The blanks around the name check that it is trimmed before use: the message, the default and
    // the job must all carry the bare queue name.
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
    // A job just sent may still be in progress, so it is looked up again by its id before its
    // state and document are checked.
    job = print_server::finished_job(queue, job.id);
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(job.title, "Kestrolane Secure Print");
    std::string document = scratch / "job.pdf";
    ASSERT_TRUE(print_server::fetch_document(job.id, document));
    EXPECT_EQ(kltest::pdfinfo_field(document, "Pages"), "1");
    // The A4 sheet at 600 dpi is 210 / 25.4 * 600, about 4960 pixels across, and 297 / 25.4 * 600,
    // about 7016 down. Finding those numbers in the list shows that the page was not resampled on
    // its way.
    std::string images = kltest::run({ "pdfimages", "-list", document }).output;
    EXPECT_TRUE(std::regex_search(images, std::regex(R"(\s4960\s+7016\s+rgb\s.*jpeg)"))) << images;
}

TEST_F(EngineOnCups, ASheetOpenedWhileThePrintServerWasDownPrintsOnTheConfiguredQueueOnceItIsBack)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    // The user's default is a queue of this test's own: other tests print on the shared ones meanwhile.
    print_server::PrivateQueue other_queue;
    ASSERT_TRUE(other_queue.added());
    const char* other = other_queue.name();
    ASSERT_TRUE(platform::set_default_printer(other).ok());
    // Taken before anything is printed, so that the last check can compare ids and does not depend
    // on the other queue being empty.
    const int other_jobs_before = print_server::newest_job(other).id;
    {
        // The server is down while the module loads and the sheet opens: the client library reads
        // the server's address anew once told to forget the one it has.
        kltest::ScopedEnv down("CUPS_SERVER", scratch / "no-server.sock");
        cupsSetServer(nullptr);
        ASSERT_FALSE(platform::printer_support());
        ASSERT_TRUE(print_studio_module().ensure_loaded().ok());
        open_plain_sheet();
    }
    // The block's end has restored CUPS_SERVER, but the client library still holds the dead
    // address. Without this second reset the server would go on looking down.
    cupsSetServer(nullptr);
    ASSERT_TRUE(platform::printer_support()) << "the server is back";
    // The program's own host is used here, not host_with(true), because its printer support is
    // left unset. The question is then asked at the print itself, and an answer kept from the time
    // the server was down would show up as a failure.
    print_small_page(print_studio_host());

    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].title, "Print Sent");
    EXPECT_EQ(boxes->shown[0].text, std::string("Print job sent securely to ") + queue + ".");
    print_server::Job job = print_server::newest_job(queue);
    ASSERT_GT(job.id, 0) << "the job is on the queue the message names";
    EXPECT_EQ(job.title, "Kestrolane Secure Print");
    EXPECT_EQ(print_server::newest_job(other).id, other_jobs_before) << "nothing went to the user's default";
}

TEST_F(EngineOnCups, AUserWithoutADefaultPrinterHasNoneAfterAnyJob)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    const fs::path lpoptions = fs::path(std::getenv("HOME")) / ".cups" / "lpoptions";
    // Reads the user's default straight from the lpoptions file, as a second witness beside
    // platform::default_printer(). A missing file gives an empty string, because the first getline
    // fails.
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
    // Both ways out of a job are covered, since the default has to be cleared again after a
    // failure as well as after a success.
    const Case cases[] = {
        { "a job that prints", queue, "Print Sent" },
        { "a job that fails", "kl-no-such-queue", "Printer Blocked/Offline" },
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        // Each case starts without a user default. Removing a file that is not there is no error,
        // so the first case needs no special treatment.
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
        // A failed job leaves its sheet open, so it is closed here before the next case opens
        // another.
        if (win.exists())
            win.destroy();
    }
}

TEST_F(EngineOnCups, AFailedJobGivesTheButtonBackAndTheNextPressTriesAgain)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    // The default is the good queue while the configured name is a missing one. The check after
    // the failure then shows that the failed attempt did not leave the default changed.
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

    // The same sheet is pressed again with only the configured name changed, so success here
    // proves that the window and its button survived the failure in working order.
    config.set_printer(queue);
    print_small_page(host_with(true));
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(boxes->shown[1].title, "Print Sent");
    EXPECT_FALSE(win.exists());
    EXPECT_GT(print_server::newest_job(queue).id, 0);
}

TEST_F(EngineOnCups, WithoutPrinterSupportTheShellPrintsAPrivateFileThatIsShreddedAfterItsDelay)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    // The shell path sends its file to the user's default printer, so the default has to be the
    // configured queue for the job to arrive where this test looks.
    ASSERT_TRUE(platform::set_default_printer(queue).ok());
    open_plain_sheet();
    boxes->watched = button;
    // The delay of 300 ms is long enough for the file to be counted while the message shows, and
    // short enough for the test to wait until it is gone.
    print_small_page(host_with(false, std::chrono::milliseconds(300)));

    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].title, "Print Sent");
    EXPECT_EQ(boxes->shown[0].button_text, SPOOLING_TEXT) << "the button says the job is on its way while the message shows";
    EXPECT_EQ(boxes->shown[0].button_state, "disabled");
    EXPECT_EQ(boxes->shown[0].text, std::string("Print job sent to ") + queue + ".");
    EXPECT_EQ(boxes->shown[0].print_files, 1u) << "the print file waits for its delay";
    EXPECT_FALSE(win.exists());

    print_server::Job job = print_server::finished_job(queue, print_server::newest_job(queue).id);
    ASSERT_GT(job.id, 0);
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
    // The shell is handed a file, so the job bears the print file's name and not the title that a
    // direct print job gets.
    EXPECT_TRUE(std::regex_match(job.title, std::regex(R"(kestrolane_fw_\d+\.pdf)"))) << job.title;
    std::string document = scratch / "shell.pdf";
    ASSERT_TRUE(print_server::fetch_document(job.id, document));
    EXPECT_EQ(kltest::pdfinfo_field(document, "Pages"), "1");
    // 59.52 x 84.24 points at 600 dpi is 59.52 / 72 * 600 = 496 by 84.24 / 72 * 600 = 702 pixels.
    // Only the start of the field is compared, so whatever pdfinfo adds after the size does not
    // matter.
    EXPECT_EQ(kltest::pdfinfo_field(document, "Page size").rfind("59.52 x 84.24 pts", 0), 0u) << kltest::pdfinfo_field(document, "Page size");

    // Polls for up to 200 * 25 ms = 5 s, well beyond the 300 ms delay, and stops as soon as the
    // file is gone, so a slow machine does not fail the test.
    for (int i = 0; i < 200 && ObservingDialogs::count_print_files() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(ObservingDialogs::count_print_files(), 0u) << "shredded after its delay";
}

TEST_F(EngineOnCups, AShellPrintThePrintSystemRefusesIsReportedAsFailedAndItsFileShreddedAtOnce)
{
    REQUIRE_PRINT_SERVER();
    // This user has no default printer, and the test server names none: the shell has nowhere to
    // send the file, whatever printer is configured.
    std::error_code ignored;
    fs::remove(fs::path(std::getenv("HOME")) / ".cups" / "lpoptions", ignored);
    ASSERT_EQ(*platform::default_printer(), std::nullopt);
    // A queue of this test's own: other programs of the suite print to the shared ones meanwhile.
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    open_plain_sheet();
    boxes->watched = button;
    // With a delay of an hour the timer cannot be what removes the file during the test. A count
    // of zero can then only come from the shredding at the failure itself.
    print_small_page(host_with(false, std::chrono::hours(1)));

    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].kind, DialogCall::Kind::Error);
    EXPECT_EQ(boxes->shown[0].title, "Printer Blocked/Offline");
    EXPECT_EQ(boxes->shown[0].text, "Hardware Print failed:\nThere is no default printer.");
    EXPECT_EQ(boxes->shown[0].print_files, 0u) << "nothing will read the print file: it goes before the message";
    EXPECT_TRUE(win.exists()) << "the operator can try again";
    expect_button_given_back();
    EXPECT_EQ(print_server::newest_job(queue).id, 0) << "nothing reached the configured printer";
}

TEST_F(EngineOnCups, WithoutAPrivateFolderAShellPrintSaysWhichFolderAndWhyWhileAPrintJobAndAPdfSaveStillWork)
{
    std::string folder = scratch / "kestrolane";
    struct Case {
        const char* what;
        std::function<void()> take;
        std::string reason;
    };
    // Each take() puts one obstacle at the path where the private folder belongs. The lambdas
    // refer to folder and scratch, which outlive the loop; an ASSERT inside one leaves only that
    // lambda, though the test is still marked as failed.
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
        // Clears the previous case's obstacle. For the link this removes the link itself and not
        // what it points to, so the scratch folder survives.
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

        // A print job needs no folder: the page goes to the print server as it is encoded.
        if (const char* file_queue = print_server::env("KL_CUPS_FILE_QUEUE"); file_queue && print_server::env("CUPS_SERVER")) {
            // The queue is shared with other tests, which may add jobs at any moment. The check
            // below therefore asks for a higher id than this one and not for an exact number.
            const int before = print_server::newest_job(file_queue).id;
            boxes->shown.clear();
            config.set_printer(file_queue);
            open_plain_sheet();
            print_small_page(host_with(true));
            ASSERT_EQ(boxes->shown.size(), 1u);
            EXPECT_EQ(boxes->shown[0].text, std::string("Print job sent securely to ") + file_queue + ".");
            EXPECT_GT(print_server::newest_job(file_queue).id, before) << "the job reached the queue";
            EXPECT_FALSE(win.exists());
        }

        boxes->shown.clear();
        // The name contains "pdf", which selects PDF mode: the page goes to the path the save
        // dialog answers with, and no print folder is involved.
        config.set_printer("kl-pdf");
        boxes->save_answer = scratch / "saved.pdf";
        open_plain_sheet();
        print_small_page(host_with(false));
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown[0].text, "PDF Saved.");
        EXPECT_TRUE(fs::is_regular_file(scratch / "saved.pdf"));
    }
}

// Every file made or written under a folder while it is watched: the name, or "#" and the inode
// for a file without one (made unnamed, then written through its descriptor).
class FolderWatch {
public:
    // The descriptor is non-blocking so that written() can read until nothing is left and return;
    // a blocking read would wait there for the next event. Watches cover a folder's direct entries
    // only, so each subfolder of interest has to be listed itself.
    explicit FolderWatch(const std::vector<std::string>& folders) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const std::string& folder : folders)
            if (inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB) >= 0)
                ++m_watched;
    }
    // A copy would close the same descriptor twice.
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch() { close(m_fd); }
    // Counts the folders whose watch was accepted. Callers compare it with the number they passed,
    // because a folder that could not be watched would otherwise look like one where nothing was
    // written.
    std::size_t watched() const { return m_watched; }
    // Returns the events gathered since the watch began or since the last call, and uses them up.
    // A name appears once for each event, so a file created, written and closed can be listed
    // several times.
    std::vector<std::string> written()
    {
        std::vector<std::string> names;
        // The records are read in place through a cast, so the buffer needs the alignment of
        // inotify_event.
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            ssize_t got = read(m_fd, buffer, sizeof buffer);
            // Once the queue is empty the read fails with EAGAIN, which is the normal way out of
            // the loop.
            if (got <= 0)
                return names;
            for (char* at = buffer; at < buffer + got;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                // A record without a name is about the watched folder itself. The kernel's notice
                // of an overflowing queue has no name either, so lost events still leave the list
                // non-empty.
                names.emplace_back(event->len ? event->name : "(the folder itself)");
                // Records vary in length: a fixed header, then len bytes of name with its padding.
                // With a 16-byte header and a len of 32, the next record starts 48 bytes on.
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

private:
    int m_fd;
    std::size_t m_watched = 0;
};

TEST_F(EngineOnCups, APrintJobWritesNoCopyOfThePageUnderAnyOfTheProgramsFolders)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    // The print folder has to exist before it can be watched, so it is asked for here and not left
    // to the print.
    auto folder = temp_print_folder();
    ASSERT_TRUE(folder.ok()) << folder.message();
    const char* appdata = std::getenv("APPDATA");
    ASSERT_NE(appdata, nullptr);
    kltest::ScratchFolder tmp("engine-tmpdir");
    kltest::ScopedEnv tmpdir("TMPDIR", tmp.path());
    open_plain_sheet();

    // The print folder, the folder it lies in, the temporary folder and the configuration folder.
    FolderWatch watch({ *folder, scratch.path(), tmp.path(), std::string(appdata), std::string(appdata) + "/" + CONFIG_FOLDER_NAME });
    ASSERT_EQ(watch.watched(), 5u);
    print_small_page(host_with(true));
    // The events are collected before the job's document is fetched, because that copy is written
    // into the scratch folder, which is watched too.
    std::vector<std::string> written = watch.written();

    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, std::string("Print job sent securely to ") + queue + ".");
    EXPECT_TRUE(written.empty()) << "written during the job: " << testing::PrintToString(written);
    EXPECT_TRUE(fs::is_empty(*folder));
    print_server::Job job = print_server::finished_job(queue, print_server::newest_job(queue).id);
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
    std::string document = scratch / "streamed.pdf";
    ASSERT_TRUE(print_server::fetch_document(job.id, document));
    EXPECT_EQ(kltest::pdfinfo_field(document, "Pages"), "1") << "the whole page arrived";
}

TEST_F(EngineOnCups, ASentJobStaysSentWhenItsMessageCannotBeShown)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    // The dialog double throws when this title is shown, which happens after the job has gone. If
    // that were taken for a print failure, a second box would appear and the operator might print
    // the page twice.
    boxes->throw_on = "Print Sent";
    open_plain_sheet();
    print_small_page(host_with(true));
    ASSERT_EQ(boxes->shown.size(), 1u) << "no \"Printer Blocked/Offline\" after it";
    EXPECT_EQ(boxes->shown[0].title, "Print Sent");
    EXPECT_FALSE(win.exists());
    EXPECT_GT(print_server::newest_job(queue).id, 0);
}

TEST_F(EngineOnCups, ASheetClosedWhileTheJobStartsTakesTheJobWithIt)
{
    REQUIRE_PRINT_SERVER();
    const char* queue = configure_private_printer();
    ASSERT_NE(queue, nullptr);
    // after_idle only queues the closing, so the sheet is still open when the press begins and
    // disappears once the press lets Tk run its idle work. The job must notice that before
    // anything is sent.
    open_plain_sheet();
    // The close box, clicked while the button showed its spooling text.
    win.after_idle([w = win] { w.destroy(); });
    print_small_page(host_with(true));
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_FALSE(win.exists());
    EXPECT_EQ(print_server::newest_job(queue).id, 0) << "nothing reached the printer";
}

TEST_F(EngineOnCups, AJobThroughCupsPdfLandsAsAPdf)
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
    // A class made by lpadmin starts out stopped and rejecting jobs, so it has to be both enabled
    // and told to accept before it can print.
    ASSERT_EQ(kltest::run({ "cupsenable", "-h", print_server::env("CUPS_SERVER"), klass }).exit_code, 0);
    ASSERT_EQ(kltest::run({ "cupsaccept", "-h", print_server::env("CUPS_SERVER"), klass }).exit_code, 0);
    // Taken before the press, so that a PDF left in the output folder by an earlier job of the
    // same title is not mistaken for this one.
    auto started = fs::file_time_type::clock::now();
    config.set_printer(klass);
    press_print_on_a4_sheet(host_with(true));
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].title, "Print Sent");
    print_server::Job job = print_server::finished_job(klass.c_str(), print_server::newest_job(klass.c_str()).id);
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);

    std::string landed;
    // The PDF may appear in the folder only after the job is reported complete, so the search
    // repeats for up to 400 * 50 ms = 20 s.
    for (int i = 0; i < 400 && landed.empty(); ++i) {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(out, ignored)) {
            std::string name = entry.path().filename();
            // The job's title appears in the file name with underscores for its spaces:
            // "Kestrolane Secure Print" is looked for as "Kestrolane_Secure_Print".
            if (name.find("Kestrolane_Secure_Print") != std::string::npos && entry.last_write_time() >= started)
                landed = entry.path();
        }
        if (landed.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The class is removed before the assertion that can end the test, so a missing PDF does not
    // leave it on the server.
    kltest::run({ "lpadmin", "-h", print_server::env("CUPS_SERVER"), "-x", klass });
    ASSERT_FALSE(landed.empty()) << "no PDF of the job in " << out;
    std::string copy = scratch / "landed.pdf";
    fs::copy_file(landed, copy);
    fs::remove(landed);
    EXPECT_EQ(kltest::pdfinfo_field(copy, "Pages"), "1");
}
