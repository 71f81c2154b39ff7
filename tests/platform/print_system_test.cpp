// Tests against the private cupsd that tests/support/cupsd-test-server starts for the test run.
#include "platform/print_job.hpp"
#include "platform/printers.hpp"
#include "platform/shell.hpp"
#include "print_server_support.hpp"
#include "test_helpers.hpp"

#include <cups/cups.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using print_server::env;
using print_server::fetch_document;
using print_server::server;
using kltest::ScopedEnv;
using kltest::ScratchFolder;

namespace {

// Has to stand directly in a test's body, because GTEST_SKIP returns from the function it is
// written in. After it, env() of these two variables is known to be non-null, which the tests rely
// on when they build strings from it.
#define REQUIRE_CUPSD()                                                                                                   \
    if (!env("CUPS_SERVER") || !env("KL_CUPS_FILE_QUEUE"))                                                                \
        GTEST_SKIP() << "no test print server: start one with tests/support/test-services (scripts/test does)";

// libcups keeps its server, home folder and lpoptions per thread, read when the thread first
// uses it; running a step on a fresh thread makes it see the environment as it is now.
template <class F>
void on_fresh_thread(F&& step)
{
    // The immediate join means the step has finished when this returns, so it may capture locals
    // by reference and the caller can read them at once. An ASSERT inside the step leaves only the
    // step, not the test, and an exception escaping it would end the program.
    std::thread(std::forward<F>(step)).join();
}

// The server's record of a job, once it has stopped moving (completed, cancelled or aborted).
print_server::Job wait_for_job(int id) { return print_server::finished_job(nullptr, id); }

// Titles of every job the server knows, in any state.
std::vector<std::string> all_job_titles()
{
    // The titles are copied into strings because cupsFreeJobs releases the records they point
    // into. Asking for all states means that a cancelled or aborted job is listed too.
    cups_job_t* jobs = nullptr;
    int count = cupsGetJobs2(server(), &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    std::vector<std::string> titles;
    for (int i = 0; i < count; ++i)
        titles.emplace_back(jobs[i].title ? jobs[i].title : "");
    cupsFreeJobs(count, jobs);
    return titles;
}

std::string unique_name(const char* stem)
{
    // The process id separates test programs running side by side and the time separates
    // successive runs. Two calls with one stem within the same second give the same name, so a
    // test that needs two names uses two stems.
    return std::string(stem) + "_" + std::to_string(getpid()) + "_" + std::to_string(time(nullptr));
}

// One flat colour keeps its value however the page is scaled, so a single sample of the printed
// result is enough to recognise it.
imaging::Image solid_page(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    imaging::Image image(width, height, imaging::Mode::RGB);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.pixel(x, y);
            pixel[0] = r, pixel[1] = g, pixel[2] = b;
        }
    }
    return image;
}

// A private user set-up: home and lpoptions folders of our own, no LPDEST / PRINTER.
struct TestUser {
    // Member order matters: the folders must exist before the guards below read their paths.
    // Destruction runs backwards, so the guards go before the folders they point to.
    ScratchFolder home { "cups-home" };
    ScratchFolder server_root { "cups-serverroot" };
    ScopedEnv home_env { "HOME", home.path() };
    // Should libcups fall back to the server folder's lpoptions (root without a home), keep it ours too.
    ScopedEnv root_env { "CUPS_SERVERROOT", server_root.path() };
    // Both variables take precedence over the default in lpoptions, so a value inherited from the
    // developer's shell would decide the default printer instead of the test.
    ScopedEnv lpdest { "LPDEST", std::nullopt };
    ScopedEnv printer { "PRINTER", std::nullopt };
};

} // namespace

TEST(PrinterSupport, FollowsTheServerAndTheSwitch)
{
    {
        // This part needs no server and therefore comes before the skip. The look-up runs on a
        // fresh thread because the current one may already have settled on the real server.
        ScopedEnv dead("CUPS_SERVER", "/nonexistent/kestrolane/cups.sock");
        // Starts as true so that the expectation fails if the step never assigns it.
        bool support = true;
        on_fresh_thread([&] { support = platform::printer_support(); });
        EXPECT_FALSE(support) << "a server that does not answer gives no printer support";
    }
    REQUIRE_CUPSD();
    struct Case {
        std::optional<std::string> value;
        bool expected;
    };
    // Unset, empty and "0" leave printing on, while "1" and "yes" turn it off. The server stays
    // the same throughout, so no fresh thread is needed: the switch is read again on each call.
    for (const Case& c : { Case { std::nullopt, true }, Case { "1", false }, Case { "yes", false }, Case { "0", true }, Case { "", true } }) {
        ScopedEnv off(platform::NO_PRINTER_SUPPORT_ENV, c.value);
        EXPECT_EQ(platform::printer_support(), c.expected) << (c.value ? *c.value : "unset");
    }
}

TEST(Printers, ListsTheLocalQueuesInTheServersOrder)
{
    REQUIRE_CUPSD();
    auto listed = platform::list_printers();
    ASSERT_TRUE(listed.ok()) << listed.message();

    // The server's own answer to CUPS-Get-Printers, in its order.
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    // Asks for the names only, as nothing else of the queues is compared.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ipp_t* response = cupsDoRequest(server(), request, "/");
    ASSERT_NE(response, nullptr);
    std::vector<std::string> expected;
    // The response holds one printer-name per printer group. The find-next call continues from the
    // position kept inside the response, so the loop walks the groups in the order the server sent
    // them. The names are copied before ippDelete frees them.
    for (ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME); a; a = ippFindNextAttribute(response, "printer-name", IPP_TAG_NAME))
        expected.emplace_back(ippGetString(a, 0, nullptr));
    ippDelete(response);

    // Other tests add and remove queues of their own ("kl-engine-…", "kl-sheet-…") while this one
    // runs; the order is checked on the queues that stay.
    auto lasting = [](std::vector<std::string> names) {
        // rfind with position 0 tests for a prefix. The list comes in by value, so the erasing
        // does not touch the caller's list, which is searched in full below.
        std::erase_if(names, [](const std::string& n) { return n.rfind("kl-engine-", 0) == 0 || n.rfind("kl-sheet-", 0) == 0; });
        return names;
    };
    EXPECT_EQ(lasting(*listed), lasting(expected));
    EXPECT_NE(std::find(listed->begin(), listed->end(), env("KL_CUPS_FILE_QUEUE")), listed->end());

    // Changed only after the comparison with the real server. The fresh thread is needed for the
    // new address to be noticed at all.
    ScopedEnv dead("CUPS_SERVER", "/nonexistent/kestrolane/cups.sock");
    bool failed = false;
    on_fresh_thread([&] { failed = !platform::list_printers().ok(); });
    EXPECT_TRUE(failed) << "an unreachable server is an error, not an empty list";
}

TEST(Printers, DefaultPrinterRoundTripStaysWithTheUser)
{
    REQUIRE_CUPSD();
    // Must be built before the thread starts, since that thread reads the home folder and
    // lpoptions at its first libcups call.
    TestUser user;
    std::string file_queue = env("KL_CUPS_FILE_QUEUE");
    std::optional<std::string> before, after_set, after_unknown;
    util::Status set, unknown;
    // All steps share one thread on purpose: reading back right after setting shows that the new
    // default is visible without a restart. The results are kept in locals and judged outside,
    // where an ASSERT can end the test itself.
    on_fresh_thread([&] {
        auto read = platform::default_printer();
        ASSERT_TRUE(read.ok()) << read.message();
        before = *read;
        set = platform::set_default_printer(file_queue);
        after_set = *platform::default_printer();
        // A failed change must leave the earlier choice standing, which the next read confirms.
        unknown = platform::set_default_printer("kl-no-such-queue");
        after_unknown = *platform::default_printer();
    });
    EXPECT_EQ(before, std::nullopt) << "the test server has no default of its own";
    ASSERT_TRUE(set.ok()) << set.message();
    EXPECT_EQ(after_set, file_queue);
    EXPECT_FALSE(unknown.ok());
    EXPECT_EQ(after_unknown, file_queue);

    // The choice went to this user's own lpoptions, not to anything shared.
    std::string lpoptions = user.home / ".cups/lpoptions";
    // libcups records a user's default as a line "Default queue" in .cups/lpoptions below the home
    // folder.
    std::ifstream in(lpoptions);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(content.find("Default " + file_queue), std::string::npos) << lpoptions;
}

TEST(PrintJob, UnknownPrinterGivesThePrintSystemsErrorAndNoJob)
{
    REQUIRE_CUPSD();
    auto job = platform::PrintJob::open("kl-no-such-queue");
    ASSERT_FALSE(job.ok());
    // The wording is the print system's own, passed on unaltered. An empty name is refused at
    // opening as well.
    EXPECT_EQ(job.message(), "The printer or class does not exist.");
    EXPECT_FALSE(platform::PrintJob::open("").ok());
    cups_job_t* jobs = nullptr;
    // At most zero rather than exactly zero, because libcups may report an unknown queue as an
    // error with a negative count.
    EXPECT_LE(cupsGetJobs2(server(), &jobs, "kl-no-such-queue", 0, CUPS_WHICHJOBS_ALL), 0);
}

TEST(PrintJob, PrintsOnePageOnTheFileQueue)
{
    REQUIRE_CUPSD();
    ScratchFolder folder("print-job");
    auto job = platform::PrintJob::open(env("KL_CUPS_FILE_QUEUE"));
    ASSERT_TRUE(job.ok()) << job.message();
    // The raw file queue reports no paper: A4 at 600 dpi, edge to edge.
    platform::PrintableArea area = job->printable_area();
    // A4 is 210 mm wide, and 210 / 25.4 * 600 = 4960.6 rounds to 4961. Any hardware margin would
    // make the area smaller.
    EXPECT_EQ(area.width, 4961);
    EXPECT_EQ(area.height, 7016);
    EXPECT_EQ(area.dpi_x, 600);

    std::string name = unique_name("Kestrolane Secure Print");
    ASSERT_TRUE(job->start(name).ok());
    // The refusal does not close the job: the page drawn next is accepted and the second end()
    // succeeds.
    EXPECT_FALSE(job->end().ok()) << "a document without its page is not submitted";
    // The picture is about a tenth of the printable area each way, so stretching enlarges it
    // without visibly changing its proportions.
    ASSERT_TRUE(job->draw_page(solid_page(496, 702, 10, 120, 200), platform::Placement::stretch()).ok());
    // The refused second page must not spoil the first one, as end() still has to submit the job.
    EXPECT_FALSE(job->draw_page(solid_page(8, 8, 0, 0, 0), platform::Placement::stretch()).ok()) << "one page only";
    util::Status ended = job->end();
    ASSERT_TRUE(ended.ok()) << ended.message();
    ASSERT_GT(job->job_id(), 0);

    // Waits for a final state first, so that the title and document are read from a job that no
    // longer changes.
    print_server::Job record = wait_for_job(job->job_id());
    EXPECT_EQ(record.state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(record.title, name);

    std::string document = folder / "document.pdf";
    ASSERT_TRUE(fetch_document(job->job_id(), document));
    EXPECT_EQ(kltest::pdfinfo_field(document, "Pages"), "1");
    // The paper size survives in points: 210 / 25.4 * 72 = 595.276. The document is compared as
    // the server received it, before any filter ran.
    EXPECT_EQ(kltest::pdfinfo_field(document, "Page size"), "595.276 x 841.89 pts (A4)");
}

TEST(PrintJob, AbortedOrAbandonedJobsLeaveNothingQueued)
{
    REQUIRE_CUPSD();
    // Two stems, because both names are made within the same second and must be told apart in the
    // title list.
    std::string aborted = unique_name("kl_aborted");
    std::string dropped = unique_name("kl_dropped");
    {
        auto job = platform::PrintJob::open(env("KL_CUPS_FILE_QUEUE"));
        ASSERT_TRUE(job.ok()) << job.message();
        ASSERT_TRUE(job->start(aborted).ok());
        ASSERT_TRUE(job->draw_page(solid_page(50, 70, 0, 0, 0), platform::Placement::stretch()).ok());
        // A page has already been drawn here, so abort() has something to take back.
        job->abort();
        EXPECT_FALSE(job->end().ok()) << "an aborted job cannot be ended";
    }
    {
        auto job = platform::PrintJob::open(env("KL_CUPS_FILE_QUEUE"));
        ASSERT_TRUE(job.ok()) << job.message();
        ASSERT_TRUE(job->start(dropped).ok());
        ASSERT_TRUE(job->draw_page(solid_page(50, 70, 0, 0, 0), platform::Placement::centred(30, 30)).ok());
    } // destroyed without end()
    // The list covers jobs in every state, so even one that was submitted and then cancelled would
    // show up under its title.
    auto titles = all_job_titles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), aborted), 0);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), dropped), 0);
}

TEST(PrintJob, AQueueThatTakesNoJobsRefusesThePageAndKeepsNothing)
{
    REQUIRE_CUPSD();
    // A queue of its own is needed because cupsreject affects everyone who prints to the queue; on
    // the shared one it would break other tests.
    print_server::PrivateQueue queue;
    ASSERT_TRUE(queue.added());
    ASSERT_EQ(kltest::run({ "cupsreject", "-h", env("CUPS_SERVER"), queue.name() }).exit_code, 0);
    auto job = platform::PrintJob::open(queue.name());
    // Opening and starting still succeed on a rejecting queue, since neither submits anything that
    // the server could turn down.
    ASSERT_TRUE(job.ok()) << job.message();
    ASSERT_TRUE(job->start(unique_name("kl_rejected")).ok());
    // The page goes to the server as it is drawn, so the refusal comes with the drawing.
    util::Status drawn = job->draw_page(solid_page(50, 70, 0, 0, 0), platform::Placement::stretch());
    ASSERT_FALSE(drawn.ok());
    EXPECT_NE(drawn.message().find("not accepting jobs"), std::string::npos) << drawn.message();
    EXPECT_FALSE(job->end().ok()) << "a refused job cannot be ended";
    // The id stays 0 as no job was created, and the server's own list for the queue is checked as
    // a second witness.
    EXPECT_EQ(job->job_id(), 0);
    EXPECT_EQ(print_server::newest_job(queue.name()).id, 0) << "nothing stays on the queue";
}

TEST(PrintJob, PageLandsAsAPdfThroughCupsPdf)
{
    REQUIRE_CUPSD();
    const char* queue = env("KL_CUPS_PDF_QUEUE");
    const char* out = env("KL_CUPS_PDF_OUT");
    if (!queue || !out)
        GTEST_SKIP() << "the test print server has no cups-pdf queue (it needs root)";
    ScratchFolder folder("cups-pdf");
    auto job = platform::PrintJob::open(queue);
    ASSERT_TRUE(job.ok()) << job.message();
    platform::PrintableArea area = job->printable_area();
    ASSERT_GT(area.width, 0);
    ASSERT_GT(area.height, 0);

    std::string name = unique_name("kestrolane_e2e");
    ASSERT_TRUE(job->start(name).ok());
    // A quarter of the device size each way means a sixteenth of the pixels to fill and encode,
    // while stretching still covers the page.
    ASSERT_TRUE(job->draw_page(solid_page(area.width / 4, area.height / 4, 200, 30, 30), platform::Placement::stretch()).ok());
    util::Status ended = job->end();
    ASSERT_TRUE(ended.ok()) << ended.message();
    print_server::Job record = wait_for_job(job->job_id());
    ASSERT_EQ(record.state, IPP_JSTATE_COMPLETED);

    // cups-pdf names its file after the job's title.
    std::string landed;
    // Polls for up to 200 * 50 ms = 10 seconds, as the file may appear slightly after the job is
    // reported complete. The error code turns a folder that cannot be opened into an empty round
    // instead of an exception.
    for (int i = 0; i < 200 && landed.empty(); ++i) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(out, ignored)) {
            if (entry.path().filename().string().find(name) != std::string::npos)
                landed = entry.path();
        }
        if (landed.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(landed.empty()) << "no PDF named after " << name << " in " << out;
    // The check works on a copy in the scratch folder, and the original is removed so that the
    // output folder does not fill up over repeated runs.
    std::string copy = folder / "landed.pdf";
    std::filesystem::copy_file(landed, copy);
    std::filesystem::remove(landed);

    EXPECT_EQ(kltest::pdfinfo_field(copy, "Pages"), "1");
    // The page went through the whole filter chain: its middle is still our red.
    ASSERT_EQ(kltest::run({ "pdftoppm", "-r", "10", "-singlefile", copy, folder / "landed" }).exit_code, 0);
    std::ifstream ppm(folder / "landed.ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    ppm >> magic >> width >> height >> max;
    // Skips the single whitespace byte between the PPM header and the pixel data.
    ppm.get();
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    ppm.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    // Index of the centre pixel: whole rows above it plus half a row, times three bytes. The
    // tolerance of 20 leaves room for JPEG loss and for colour conversion in the filters.
    const unsigned char* middle = rgb.data() + (static_cast<std::size_t>(height / 2) * width + width / 2) * 3;
    EXPECT_NEAR(middle[0], 200, 20);
    EXPECT_NEAR(middle[1], 30, 20);
    EXPECT_NEAR(middle[2], 30, 20);
}

TEST(ShellPrint, PrintsAFileOnTheUsersDefaultPrinter)
{
    REQUIRE_CUPSD();
    TestUser user;
    ScratchFolder folder("shell-print");
    // The slash binds tighter than the plus, so ".pdf" is appended to the finished path.
    std::string file = folder / unique_name("kestrolane_fw") + ".pdf";
    {
        // The inner block closes the stream at its end, so the file is complete on disk before it
        // is printed. The paper is 4 x 6 inches, the same 2:3 shape as the 40 x 60 picture.
        platform::PageGeometry paper;
        paper.media_width = 10160;
        paper.media_length = 15240;
        std::ofstream out(file, std::ios::binary);
        auto page = solid_page(40, 60, 0, 0, 0);
        ASSERT_TRUE(platform::write_page_pdf(page, paper, platform::place_on_page(paper, platform::Placement::stretch()),
            [&out](std::span<const std::uint8_t> bytes) {
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                return util::Status();
            }).ok());
    }
    std::string queue = env("KL_CUPS_FILE_QUEUE");
    util::Result<int> without_default = 0, printed = 0;
    // The order matters: the first attempt must run while the private home still has no default
    // printer. Both attempts share the thread, so the second also shows that a newly set default
    // takes effect at once.
    on_fresh_thread([&] {
        without_default = platform::shell_print_file(file);
        ASSERT_TRUE(platform::set_default_printer(queue).ok());
        printed = platform::shell_print_file(file);
    });
    EXPECT_FALSE(without_default.ok()) << "no default printer, no job";
    ASSERT_TRUE(printed.ok()) << printed.message();
    // On success the result carries the job's id. The job's title is the bare file name, without
    // the folder.
    print_server::Job record = wait_for_job(*printed);
    EXPECT_EQ(record.state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(record.title, std::filesystem::path(file).filename().string());
}
