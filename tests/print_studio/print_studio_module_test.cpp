// The print studio module's one-time load. CTest runs each case in a process of its own, so that
// each load is its process's first.
#include "platform/printers.hpp"
#include "print_studio/print_studio_module.hpp"
#include "print_studio/temp_print_files.hpp"
#include "../platform/test_helpers.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace kestrolane;
namespace fs = std::filesystem;

// The order of steps carries this test: the switch and the private folder's base are set and the
// leftovers planted before the first ensure_loaded(), since only that call cleans up. A load any
// earlier in the process would leave nothing to observe.
TEST(PrintStudioModule, LoadsOnceShreddingLeftoversAndAsksForPrinterSupportAtEachUse)
{
    kltest::ScratchFolder tmp("module-load");
    kltest::ScopedEnv no_support(platform::NO_PRINTER_SUPPORT_ENV, "1");

    kltest::ScopedEnv private_base(testing_support::private_folder_base_variable(), tmp.path());
    auto folder = temp_print_folder();
    ASSERT_TRUE(folder.ok()) << folder.message();
    // The first two names must go and the last three must stay: another prefix, an extension in
    // capitals, and a PDF without the program's prefix. The clean-up therefore matches prefix and
    // extension exactly, case included.
    const char* names[] = { "kestrolane_fw_1766400000.pdf", "kestrolane_other.pdf", "kl_passport_1766400000.pdf", "kestrolane_fw_1.PDF", "notes.pdf" };
    for (const char* name : names)
        std::ofstream(*folder + "/" + name) << "secret";

    util::Status loaded = print_studio_module().ensure_loaded();
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_FALSE(PRINTER_SUPPORT()) << "the switch turns print jobs off";
    EXPECT_EQ(print_studio_host().printer_support, std::nullopt) << "left to the print itself";
    EXPECT_TRUE(print_studio_host().pdf_info.title.empty());
    EXPECT_TRUE(print_studio_host().pdf_info.producer.empty());
    EXPECT_FALSE(fs::exists(*folder + "/kestrolane_fw_1766400000.pdf"));
    EXPECT_FALSE(fs::exists(*folder + "/kestrolane_other.pdf"));
    for (const char* kept : { "kl_passport_1766400000.pdf", "kestrolane_fw_1.PDF", "notes.pdf" })
        EXPECT_TRUE(fs::exists(*folder + "/" + kept)) << kept;

    // Loaded once: a later use shreds nothing and asks nothing again.
    std::ofstream(*folder + "/kestrolane_fw_1766400001.pdf") << "later";
    // Taking the switch away after the load separates the two behaviours: the clean-up must not
    // run again, while PRINTER_SUPPORT() must follow the environment as it is now.
    kltest::ScopedEnv support_back(platform::NO_PRINTER_SUPPORT_ENV, std::nullopt);
    EXPECT_TRUE(print_studio_module().ensure_loaded().ok());
    EXPECT_TRUE(fs::exists(*folder + "/kestrolane_fw_1766400001.pdf"));
    // Without a test print server the answer depends on the machine, so it is checked only when
    // CUPS_SERVER is set.
    if (std::getenv("CUPS_SERVER")) {
        EXPECT_TRUE(PRINTER_SUPPORT()) << "asked anew: the switch is gone and the test print server answers";
    }
}

TEST(PrintStudioModule, LoadsWhenNoPrivateFolderCanBeHadAndTouchesNothingThere)
{
    // A plain file at the folder's path means no directory can be made there. The load must still
    // report success, and the file's content must come through unchanged.
    kltest::ScratchFolder tmp("module-load-blocked");
    // Someone's file where our folder belongs: the clean-up is skipped, the sheets can still open.
    std::string planted = tmp / "kestrolane";
    std::ofstream(planted) << "not ours to touch";
    kltest::ScopedEnv private_base(testing_support::private_folder_base_variable(), tmp.path());
    util::Status loaded = print_studio_module().ensure_loaded();
    EXPECT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_TRUE(print_studio_module().loaded());
    EXPECT_EQ(kltest::read_file(planted), "not ours to touch");
}
