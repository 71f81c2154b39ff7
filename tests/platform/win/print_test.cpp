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

TEST_F(SpoolerTest, ACardReachesTheQueueAtItsPhysicalSizeFromThePrintableAreasCorner)
{
    auto spool = spool_folder();
    ASSERT_TRUE(spool);
    std::vector<std::string> before = spooled_documents(*spool);

    auto job = platform::PrintJob::open(m_queue);
    ASSERT_TRUE(job.ok()) << job.message();
    platform::PrintableArea area = job->printable_area();
    ASSERT_GT(area.width, 0);
    ASSERT_GT(area.dpi_x, 0);
    platform::PixelRect box { 0, 0, static_cast<int>(std::lround(CARD_WIDTH_MM / MM_PER_INCH * area.dpi_x)),
        static_cast<int>(std::lround(CARD_HEIGHT_MM / MM_PER_INCH * area.dpi_y)) };
    // The card as the engine makes it, at 600 dpi; black, so that its ink box is the card.
    imaging::Image card(static_cast<int>(std::lround(CARD_WIDTH_MM / MM_PER_INCH * 600)),
        static_cast<int>(std::lround(CARD_HEIGHT_MM / MM_PER_INCH * 600)), imaging::Mode::RGB);
    ASSERT_TRUE(job->start("Kestrolane Secure Print").ok());
    ASSERT_TRUE(job->draw_page(card, platform::Placement::at(box)).ok());
    ASSERT_TRUE(job->end().ok());
    EXPECT_GT(job->job_id(), 0);

    auto document = new_document(*spool, before);
    ASSERT_TRUE(document);
    auto postscript = read_file(through_wine(*document));
    ASSERT_TRUE(postscript);
    EXPECT_TRUE(postscript->starts_with("%!PS")) << postscript->substr(0, 40);
    EXPECT_NE(postscript->find("%%Title: Kestrolane Secure Print"), std::string::npos);

    // Where the card must be, in PostScript points from the paper's bottom-left corner, for the
    // renderer that measures its ink (run after these tests) to compare with.
    HDC dc = CreateDCW(L"WINSPOOL", widen(m_queue).c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    double to_points_x = 72.0 / GetDeviceCaps(dc, LOGPIXELSX);
    double to_points_y = 72.0 / GetDeviceCaps(dc, LOGPIXELSY);
    double left = GetDeviceCaps(dc, PHYSICALOFFSETX) * to_points_x;
    double top = GetDeviceCaps(dc, PHYSICALOFFSETY) * to_points_y;
    double paper = GetDeviceCaps(dc, PHYSICALHEIGHT) * to_points_y;
    DeleteDC(dc);
    if (auto expected = env("KL_WIN_PLACEMENT_OUT")) {
        std::ofstream(*expected) << *document << " " << left << " " << paper - top - box.height * to_points_y << " " << left + box.width * to_points_x
                                 << " " << paper - top << "\n";
    }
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
