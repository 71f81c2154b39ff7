// The manual crop studio's single sheet printing to a real cupsd queue, counted through the CUPS API
// (under wine the job goes through the spooler and is read back from the server's spool: see win/).
#include "../manual_crop_window_fixture.hpp"

#include <cups/cups.h>

#include <cstdlib>

namespace {

using namespace workspace_testing;
using namespace manual_crop_testing;
using namespace manual_crop;

int jobs_on(const char* queue)
{
    cups_job_t* jobs = nullptr;
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    return count;
}

TEST_F(ManualCropWindow, ThePairsSingleSheetPrintsToCups)
{
    const char* file_queue = std::getenv("KL_CUPS_FILE_QUEUE");
    if (!std::getenv("CUPS_SERVER") || !file_queue)
        GTEST_SKIP() << "no test cupsd: run through scripts/test";
    ManualCropWorkspace* studio = loaded_card_studio();
    crop_front_and_back(studio);
    tk::Toplevel sheet = single_sheet_from_preview(studio);
    ASSERT_FALSE(sheet.empty()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    ASSERT_TRUE(kestrolane::save_config({ { "default_printer", file_queue } }).ok());
    const int jobs_before = jobs_on(file_queue);
    dialogs().clear();
    press(sheet, "🖨️ PRINT NOW");
    pump();
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0].title, "Print Sent") << messages()[0].text;
    EXPECT_EQ(jobs_on(file_queue), jobs_before + 1);
}

} // namespace
