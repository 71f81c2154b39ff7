// The manual crop studio's single sheet printing to a real cupsd queue, counted through the CUPS API
// (under wine the job goes through the spooler and is read back from the server's spool: see win/).
#include "../manual_crop_window_fixture.hpp"
#include "../../platform/print_server_support.hpp"

#include <cstdlib>

namespace {

using namespace workspace_testing;
using namespace manual_crop_testing;
using namespace manual_crop;

TEST_F(ManualCropWindow, ThePairsSingleSheetPrintsToCups)
{
    if (!std::getenv("CUPS_SERVER"))
        GTEST_SKIP() << "no test cupsd: run through scripts/test";
    // A queue of the test's own, so that tests running at the same time never see each other's jobs.
    print_server::PrivateQueue private_queue;
    ASSERT_TRUE(private_queue.added());
    const char* queue = private_queue.name();
    ManualCropWorkspace* studio = loaded_card_studio();
    crop_front_and_back(studio);
    tk::Toplevel sheet = single_sheet_from_preview(studio);
    ASSERT_FALSE(sheet.empty()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    ASSERT_TRUE(kestrolane::save_config({ { "default_printer", queue } }).ok());
    dialogs().clear();
    press(sheet, "🖨️ PRINT NOW");
    pump();
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0].title, "Print Sent") << messages()[0].text;
    print_server::Job job = print_server::newest_job(queue);
    EXPECT_GT(job.id, 0) << "the job reached the configured queue";
}

} // namespace
