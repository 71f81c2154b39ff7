// The manual crop studio's single sheet printing through the spooler to the test print server's
// queue, read back from the server's spool (the Linux build counts the job through the CUPS API).
#include "../manual_crop_window_fixture.hpp"

#include "../../platform/test_helpers.hpp"
#include "print_spool.hpp"

#include <cstdlib>

namespace {

using namespace workspace_testing;
using namespace manual_crop_testing;
using namespace manual_crop;

TEST_F(ManualCropWindow, ThePairsSingleSheetPrintsThroughTheSpooler)
{
    // Held as a copy: the C library's pointer into the environment goes when the fixture sets a variable.
    const char* from_env = std::getenv("KL_CUPS_FILE_QUEUE");
    const std::string file_queue = from_env ? from_env : "";
    auto spool = testing_support::print_spool_folder();
    if (file_queue.empty() || !spool)
        GTEST_SKIP() << "no test print server (tests/support/test-services starts one)";
    ManualCropWorkspace* studio = loaded_card_studio();
    crop_front_and_back(studio);
    tk::Toplevel sheet = single_sheet_from_preview(studio);
    ASSERT_FALSE(sheet.empty()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    ASSERT_TRUE(kestrolane::save_config({ { "default_printer", file_queue } }).ok());
    dialogs().clear();
    testing_support::SpoolWatch watch(*spool);
    press(sheet, "🖨️ PRINT NOW");
    pump();
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0].title, "Print Sent") << messages()[0].text;
    EXPECT_EQ(messages()[0].text, "Print job sent securely to " + file_queue + ".");

    auto document = watch.next();
    ASSERT_TRUE(document) << "nothing reached " << file_queue;
    EXPECT_EQ(watch.arrived().size(), 0u) << "one job, one document";
    std::string postscript = kltest::read_file(testing_support::from_unix_path(*document));
    EXPECT_NE(postscript.find("%%Title: Kestrolane Secure Print"), std::string::npos) << "the engine's job";
    auto ink = testing_support::ink_boxes(*document);
    ASSERT_TRUE(ink) << "Ghostscript could not render " << *document;
    EXPECT_FALSE(ink->empty()) << "a blank page reached the queue";
}

} // namespace
