// Printing through the spooler and GDI. Under wine the spooler's printers are the queues of the
// print server named by CUPS_SERVER; the test server keeps every document it receives in its spool
// folder (d<job>-001), where these tests read it back.
#include "imaging/image.hpp"
#include "platform/print_job.hpp"
#include "platform/printers.hpp"
#include "platform/shell.hpp"
#include "support.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace kltest::win;

namespace {

constexpr double MM_PER_INCH = 25.4;
constexpr double CARD_WIDTH_MM = 85.60;
constexpr double CARD_HEIGHT_MM = 53.98;

std::optional<std::string> env(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

// The print server's spool folder as a Unix path (the server's files sit beside its socket).
std::optional<std::string> spool_folder()
{
    auto server = env("CUPS_SERVER");
    if (!server || server->front() != '/')
        return std::nullopt;
    return server->substr(0, server->rfind('/')) + "/spool";
}

// A Unix path as this program reaches it under wine.
std::string through_wine(std::string unix_path)
{
    std::replace(unix_path.begin(), unix_path.end(), '/', '\\');
    return "Z:" + unix_path;
}

// The documents the server holds, by name.
std::vector<std::string> spooled_documents(const std::string& spool)
{
    std::vector<std::string> documents;
    for (const std::string& name : folder_entries(through_wine(spool))) {
        if (name.starts_with("d") && name.ends_with("-001"))
            documents.push_back(name);
    }
    std::sort(documents.begin(), documents.end());
    return documents;
}

// The first document to arrive that was not among `before`, once it is complete.
std::optional<std::string> new_document(const std::string& spool, const std::vector<std::string>& before)
{
    for (int attempt = 0; attempt < 300; ++attempt) {
        for (const std::string& name : spooled_documents(spool)) {
            if (std::find(before.begin(), before.end(), name) != before.end())
                continue;
            auto content = read_file(through_wine(spool + "/" + name));
            if (content && content->find("%%EOF") != std::string::npos)
                return spool + "/" + name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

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
    ScopedEnv off(L"KESTROLANE_NO_PRINTER_SUPPORT", "1");
    EXPECT_FALSE(platform::printer_support());
}

TEST_F(SpoolerTest, TheDefaultPrinterIsSetAndPutBackAndAnUnknownOneChangesNothing)
{
    auto before = platform::default_printer();
    ASSERT_TRUE(before.ok()) << before.message();
    ASSERT_TRUE(platform::set_default_printer(m_queue).ok());
    EXPECT_EQ(platform::default_printer().value(), std::optional<std::string>(m_queue));
    EXPECT_FALSE(platform::set_default_printer("No Such Printer 7").ok());
    EXPECT_EQ(platform::default_printer().value(), std::optional<std::string>(m_queue));
    if (*before) {
        EXPECT_TRUE(platform::set_default_printer(**before).ok());
    }
    EXPECT_FALSE(platform::PrintJob::open("No Such Printer 7").ok());
}

// The device's paper in PostScript points, to say where a box of device pixels lands on it.
struct Paper {
    double to_points_x = 0;
    double to_points_y = 0;
    double left = 0;   // the printable area's corner from the paper's left edge
    double top = 0;    // and from its top edge
    double height = 0;

    static Paper of(const std::string& printer)
    {
        HDC dc = CreateDCW(L"WINSPOOL", widen(printer).c_str(), nullptr, nullptr);
        Paper paper;
        if (!dc)
            return paper;
        paper.to_points_x = 72.0 / GetDeviceCaps(dc, LOGPIXELSX);
        paper.to_points_y = 72.0 / GetDeviceCaps(dc, LOGPIXELSY);
        paper.left = GetDeviceCaps(dc, PHYSICALOFFSETX) * paper.to_points_x;
        paper.top = GetDeviceCaps(dc, PHYSICALOFFSETY) * paper.to_points_y;
        paper.height = GetDeviceCaps(dc, PHYSICALHEIGHT) * paper.to_points_y;
        DeleteDC(dc);
        return paper;
    }

    // "left bottom right top" of a device-pixel box, origin at the paper's bottom-left corner.
    std::string points(const platform::PixelRect& box) const
    {
        double x = left + box.x * to_points_x;
        double y = height - top - (box.y + box.height) * to_points_y;
        return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + box.width * to_points_x) + " "
            + std::to_string(y + box.height * to_points_y);
    }
};

TEST_F(SpoolerTest, EachPageReachesTheQueueWhereItWasPlaced)
{
    auto spool = spool_folder();
    ASSERT_TRUE(spool);
    auto probe = platform::PrintJob::open(m_queue);
    ASSERT_TRUE(probe.ok()) << probe.message();
    const platform::PrintableArea area = probe->printable_area();
    ASSERT_GT(area.width, 0);
    ASSERT_GT(area.dpi_x, 0);
    probe->abort();
    const Paper paper = Paper::of(m_queue);
    ASSERT_GT(paper.height, 0);
    auto device = [&](double mm, int dpi) { return static_cast<int>(std::lround(mm / MM_PER_INCH * dpi)); };

    // The card as the engine makes it, at 600 dpi and black (so that its ink box is the card), at
    // its physical size from the printable area's corner.
    imaging::Image card(device(CARD_WIDTH_MM, 600), device(CARD_HEIGHT_MM, 600), imaging::Mode::RGB);
    platform::PixelRect card_box { 0, 0, device(CARD_WIDTH_MM, area.dpi_x), device(CARD_HEIGHT_MM, area.dpi_y) };
    // A small grey page stretched over the whole area, through the grey palette and many bands.
    imaging::Image grey(50, 1000, imaging::Mode::L);
    // A white page with a black square, placed away from the corner.
    imaging::Image square(300, 300, imaging::Mode::RGB);
    std::fill(square.data(), square.data() + square.byte_size(), 255);
    for (int y = 100; y < 200; ++y)
        std::fill(square.pixel(100, y), square.pixel(200, y), 0);
    platform::PixelRect square_box { area.dpi_x / 2, area.dpi_y, 300, 300 };
    // Black but fully transparent: laid on white, it prints nothing at all.
    imaging::Image clear(200, 200, imaging::Mode::RGBA);

    struct Case {
        const char* name;
        const imaging::Image& page;
        platform::Placement placement;
        std::string ink; // where its ink must be, in points; all zero for none
    };
    const Case cases[] = {
        { "card", card, platform::Placement::at(card_box), paper.points(card_box) },
        { "grey", grey, platform::Placement::stretch(), paper.points({ 0, 0, area.width, area.height }) },
        { "square", square, platform::Placement::at(square_box),
            paper.points({ square_box.x + 100, square_box.y + 100, 100, 100 }) },
        { "clear", clear, platform::Placement::at({ 0, 0, 200, 200 }), "0 0 0 0" },
    };
    std::string expected;
    for (const Case& c : cases) {
        std::vector<std::string> before = spooled_documents(*spool);
        auto job = platform::PrintJob::open(m_queue);
        ASSERT_TRUE(job.ok()) << job.message();
        ASSERT_TRUE(job->start(std::string("Kestrolane Secure Print ") + c.name).ok());
        ASSERT_TRUE(job->draw_page(c.page, c.placement).ok()) << c.name;
        ASSERT_TRUE(job->end().ok()) << c.name;
        EXPECT_GT(job->job_id(), 0);

        auto document = new_document(*spool, before);
        ASSERT_TRUE(document) << c.name;
        auto postscript = read_file(through_wine(*document));
        ASSERT_TRUE(postscript);
        EXPECT_TRUE(postscript->starts_with("%!PS")) << postscript->substr(0, 40);
        EXPECT_NE(postscript->find(std::string("%%Title: Kestrolane Secure Print ") + c.name), std::string::npos);
        expected += std::string(c.name) + " " + *document + " " + c.ink + "\n";
    }
    // Measured on the PostScript by the renderer that runs after these tests.
    if (auto out = env("KL_WIN_PLACEMENT_OUT"))
        std::ofstream(*out) << expected;
}

TEST_F(SpoolerTest, AnAbortedJobNeverReachesTheQueue)
{
    auto spool = spool_folder();
    ASSERT_TRUE(spool);
    std::vector<std::string> before = spooled_documents(*spool);
    {
        auto job = platform::PrintJob::open(m_queue);
        ASSERT_TRUE(job.ok());
        imaging::Image page(100, 100, imaging::Mode::L);
        ASSERT_TRUE(job->start("dropped").ok());
        ASSERT_TRUE(job->draw_page(page, platform::Placement::stretch()).ok());
        // dropped without end()
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(spooled_documents(*spool), before);
}

TEST(WinShell, AFileTheShellCannotPrintIsAnErrorNotASentJob)
{
    ScratchFolder folder("shell-print");
    std::string file = folder / "card.kl-no-application";
    write_file(file, "x");
    auto printed = platform::shell_print_file(file);
    EXPECT_FALSE(printed.ok());
    EXPECT_FALSE(platform::open_printer_preferences("").ok());
}
