// The patterns the system's file dialog receives on Windows: as the program writes them. It ignores
// letter case itself and knows only "*" and "?": a bracket would be matched, and added to a saved
// name, literally.
#include "dialog_words.hpp"
#include "tk_harness.hpp"

namespace {

using namespace testing_support;

class DialogPatterns : public TkTest {};

TEST_F(DialogPatterns, OpenAndSaveDialogsGetThePatternsAsTheyStand)
{
    const tk::FileDialogOptions options { .title = "Select PDF",
        .file_types = { { "PDF Files", { "*.pdf" } }, { "Images", { "*.jpg", "*.JPEG", "*.png" } }, { "All", { "*" } } },
        .default_extension = ".pdf" };
    const std::vector<std::vector<std::string>> expected { { "*.pdf" }, { "*.jpg", "*.JPEG", "*.png" }, { "*" } };
    for (const char* command : { "tk_getOpenFile", "tk_getSaveFile" }) {
        const auto words = dialog_words(command, [&] {
            tk::TkDialogs real;
            EXPECT_FALSE(std::string(command) == "tk_getOpenFile" ? real.open_file(options, host()) : real.save_file(options, host()));
        });
        EXPECT_EQ(file_type_patterns(option_value(words, "-filetypes")), expected) << command;
        EXPECT_EQ(option_value(words, "-defaultextension"), ".pdf");
    }
}

} // namespace
