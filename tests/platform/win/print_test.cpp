// Printing through the spooler and GDI. Under wine the spooler's printers are the queues of the
// print server named by CUPS_SERVER; the test server keeps every document it receives in its spool
// folder (d<job>-001), where these tests read it back.
#include "imaging/image.hpp"
#include "platform/print_job.hpp"
#include "platform/printers.hpp"
#include "platform/shell.hpp"
#include "print_spool.hpp"
#include "support.hpp"
#include "test_system.hpp"
#include "win/printer_paper.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace kltest::win;
using testing_support::InkBox;

namespace {

constexpr double MM_PER_INCH = 25.4;
constexpr double CARD_WIDTH_MM = 85.60;
constexpr double CARD_HEIGHT_MM = 53.98;
// At 600 dpi one dot is about 0.042 mm, so this allows between four and five dots of rounding and
// rendering error.
constexpr double PLACEMENT_TOLERANCE_MM = 0.2;

// A variable set to an empty string counts as unset.
std::optional<std::string> env(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

// Base for the tests that need a real queue. A skip in SetUp keeps the test body from running, so
// a body can rely on m_queue being a non-empty name.
class SpoolerTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto queue = env("KL_CUPS_FILE_QUEUE");
        if (!queue)
            GTEST_SKIP() << "no print server for the tests (KL_CUPS_FILE_QUEUE)";
        m_queue = *queue;
    }

    std::string m_queue;
};

} // namespace

TEST_F(SpoolerTest, TheServersQueuesAreTheLocalPrinters)
{
    ASSERT_TRUE(platform::printer_support());
    auto printers = platform::list_printers();
    ASSERT_TRUE(printers.ok()) << printers.message();
    EXPECT_NE(std::find(printers->begin(), printers->end(), m_queue), printers->end());
    // The override must win although the server is there and has just answered.
    ScopedEnv off(L"KESTROLANE_NO_PRINTER_SUPPORT", "1");
    EXPECT_FALSE(platform::printer_support());
}

TEST_F(SpoolerTest, TheDefaultPrinterIsSetAndPutBackAndAnUnknownOneChangesNothing)
{
    // There are two layers here: the call can fail, and a successful call can still report that no
    // default is set.
    auto before = platform::default_printer();
    ASSERT_TRUE(before.ok()) << before.message();
    ASSERT_TRUE(platform::set_default_printer(m_queue).ok());
    EXPECT_EQ(platform::default_printer().value(), std::optional<std::string>(m_queue));
    EXPECT_FALSE(platform::set_default_printer("No Such Printer 7").ok());
    // The refused name must leave the earlier choice in place, so the default is read again after
    // the failure.
    EXPECT_EQ(platform::default_printer().value(), std::optional<std::string>(m_queue));
    // With no earlier default there is nothing to put back.
    if (*before) {
        EXPECT_TRUE(platform::set_default_printer(**before).ok());
    }
    EXPECT_FALSE(platform::PrintJob::open("No Such Printer 7").ok());
}

TEST_F(SpoolerTest, EachPageReachesTheQueueWhereItWasPlaced)
{
    auto spool = testing_support::print_spool_folder();
    ASSERT_TRUE(spool);
    // Opened just to learn the printable area and resolution, which the boxes below are computed
    // from, then aborted without starting a document.
    auto probe = platform::PrintJob::open(m_queue);
    ASSERT_TRUE(probe.ok()) << probe.message();
    const platform::PrintableArea area = probe->printable_area();
    ASSERT_GT(area.width, 0);
    ASSERT_GT(area.dpi_x, 0);
    probe->abort();
    auto paper = testing_support::PrinterPaper::of(m_queue);
    ASSERT_TRUE(paper);
    // Converts millimetres to whole dots. At 600 dpi the card is 85.60 / 25.4 * 600 = 2022 dots
    // wide and 53.98 / 25.4 * 600 = 1275 high.
    auto device = [&](double mm, int dpi) { return static_cast<int>(std::lround(mm / MM_PER_INCH * dpi)); };

    // The card as the engine makes it, at 600 dpi and black (so that its ink box is the card), at
    // its physical size from the printable area's corner.
    imaging::Image card(device(CARD_WIDTH_MM, 600), device(CARD_HEIGHT_MM, 600), imaging::Mode::RGB);
    // The box is in the printer's own dots, taken per axis, so the 600 dpi image is scaled when
    // the printer's resolution differs but keeps its physical size.
    platform::PixelRect card_box { 0, 0, device(CARD_WIDTH_MM, area.dpi_x), device(CARD_HEIGHT_MM, area.dpi_y) };
    // A small grey page stretched over the whole area, through the grey palette and many bands.
    imaging::Image grey(50, 1000, imaging::Mode::L);
    // A white page with a black square, placed away from the corner.
    imaging::Image square(300, 300, imaging::Mode::RGB);
    // White first, then columns and rows 100 to 199 in black, so that the ink is smaller than the
    // page and its offset within the page can be checked.
    std::fill(square.data(), square.data() + square.byte_size(), 255);
    for (int y = 100; y < 200; ++y)
        std::fill(square.pixel(100, y), square.pixel(200, y), 0);
    // Half an inch right and one inch down, at one image pixel per dot. At 600 dpi the box starts
    // at (300, 600), so the black square is expected at (400, 700), 100 dots each way.
    platform::PixelRect square_box { area.dpi_x / 2, area.dpi_y, 300, 300 };
    // Black but fully transparent: laid on white, it prints nothing at all.
    imaging::Image clear(200, 200, imaging::Mode::RGBA);

    // The page is held by reference, so the images above must outlive the cases. An empty ink list
    // means that the printed page must be blank.
    struct Case {
        const char* name;
        const imaging::Image& page;
        platform::Placement placement;
        std::vector<InkBox> ink; // where its ink must be on the paper
    };
    const Case cases[] = {
        { "card", card, platform::Placement::at(card_box), { paper->on_paper(card_box) } },
        { "grey", grey, platform::Placement::stretch(), { paper->on_paper({ 0, 0, area.width, area.height }) } },
        { "square", square, platform::Placement::at(square_box), { paper->on_paper({ square_box.x + 100, square_box.y + 100, 100, 100 }) } },
        { "clear", clear, platform::Placement::at({ 0, 0, 200, 200 }), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up before the job is opened, and anew for each case, so that the document it returns
        // belongs to this case.
        testing_support::SpoolWatch watch(*spool);
        auto job = platform::PrintJob::open(m_queue);
        ASSERT_TRUE(job.ok()) << job.message();
        ASSERT_TRUE(job->start(std::string("Kestrolane Secure Print ") + c.name).ok());
        ASSERT_TRUE(job->draw_page(c.page, c.placement).ok());
        ASSERT_TRUE(job->end().ok());
        EXPECT_GT(job->job_id(), 0);

        auto document = watch.next();
        ASSERT_TRUE(document);
        // The spool path is in Unix form. It is converted for reading through Windows, while
        // ink_boxes further down is given it unconverted.
        auto postscript = read_file(testing_support::from_unix_path(*document));
        ASSERT_TRUE(postscript);
        EXPECT_TRUE(postscript->starts_with("%!PS")) << postscript->substr(0, 40);
        EXPECT_NE(postscript->find(std::string("%%Title: Kestrolane Secure Print ") + c.name), std::string::npos);
        auto ink = testing_support::ink_boxes(*document);
        ASSERT_TRUE(ink) << "Ghostscript could not render " << *document;
        // The counts must agree before the boxes are compared by index. For the transparent page
        // both are zero and the loop does not run.
        ASSERT_EQ(ink->size(), c.ink.size());
        for (std::size_t i = 0; i < ink->size(); ++i)
            EXPECT_LE(testing_support::largest_edge_distance((*ink)[i], c.ink[i]), PLACEMENT_TOLERANCE_MM)
                << "wanted " << describe(c.ink[i]) << ", inked " << describe((*ink)[i]);
    }
}

TEST_F(SpoolerTest, AnAbortedJobNeverReachesTheQueue)
{
    auto spool = testing_support::print_spool_folder();
    ASSERT_TRUE(spool);
    testing_support::SpoolWatch watch(*spool);
    {
        // The job lives in this inner block, so its destructor has run before the spool folder is
        // looked at.
        auto job = platform::PrintJob::open(m_queue);
        ASSERT_TRUE(job.ok());
        imaging::Image page(100, 100, imaging::Mode::L);
        ASSERT_TRUE(job->start("dropped").ok());
        // A page is drawn first, so there is real content that could leak to the queue.
        ASSERT_TRUE(job->draw_page(page, platform::Placement::stretch()).ok());
        // dropped without end()
    }
    // Nothing signals that a document will not come, so the test allows two seconds for one to
    // arrive before checking that none did.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(watch.arrived().empty());
}

TEST(WinShell, AFileTheShellCannotPrintIsAnErrorNotASentJob)
{
    ScratchFolder folder("shell-print");
    // An extension with no application registered for it, so the shell has no print command to
    // run.
    std::string file = folder / "card.kl-no-application";
    write_file(file, "x");
    auto printed = platform::shell_print_file(file);
    EXPECT_FALSE(printed.ok());
    // An empty printer name must be refused as well.
    EXPECT_FALSE(platform::open_printer_preferences("").ok());
}
