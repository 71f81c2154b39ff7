// The patterns Tk's own file dialog receives on X11: it compares letter case, so each letter is
// given as a choice of both ("*.[pP][dD][fF]"), and a file named CARD.PDF is listed beside card.pdf.
#include "dialog_words.hpp"
#include "tk_harness.hpp"

namespace {

using namespace testing_support;

class DialogPatterns : public TkTest {};

TEST_F(DialogPatterns, OpenAndSaveDialogsGetCaseBlindGlobs)
{
    const tk::FileDialogOptions options { .title = "Select PDF",
        .file_types = { { "PDF Files", { "*.pdf" } }, { "Images", { "*.jpg", "*.JPEG", "*.png" } }, { "All", { "*" } } },
        .default_extension = ".pdf" };
    const std::vector<std::vector<std::string>> expected {
        { "*.[pP][dD][fF]" }, { "*.[jJ][pP][gG]", "*.[jJ][pP][eE][gG]", "*.[pP][nN][gG]" }, { "*" } };
    for (const char* command : { "tk_getOpenFile", "tk_getSaveFile" }) {
        const auto words = dialog_words(command, [&] {
            tk::TkDialogs real;
            EXPECT_FALSE(std::string(command) == "tk_getOpenFile" ? real.open_file(options, host()) : real.save_file(options, host()));
        });
        EXPECT_EQ(file_type_patterns(option_value(words, "-filetypes")), expected) << command;
        EXPECT_EQ(option_value(words, "-defaultextension"), ".pdf") << "the extension a saved name gets stays as it is";
    }
}

} // namespace
