#pragma once
// The passport sheet on its way out: the workspace ready to print, with a configuration and a print
// files' folder of the test's own.
#include "passport_fixture.hpp"

#include "platform/private_temp.hpp"
#include "print_studio/temp_print_files.hpp"
#include "test_system.hpp"

#include <string>
#include <vector>

namespace passport_testing {

using namespace kestrolane;

inline std::vector<std::string> passport_print_files()
{
    auto folder = temp_print_folder();
    if (!folder)
        return {};
    auto files = platform::list_private_files(*folder, PASSPORT_FILE_PREFIX, PRINT_FILE_SUFFIX);
    return files ? *files : std::vector<std::string> {};
}

class PassportOutputTest : public PassportTest {
protected:
    // The workspace with a photo loaded in the layout of `layout_index`, ready to print.
    PassportWorkspace& ready(PassportOutput output, int layout_index = 0)
    {
        PassportWorkspace& w = open(output);
        choose_photo(write_photo("face.jpg", { 200, 160, 130 }));
        pick_layout(layout_index);
        dialogs().clear();
        return w;
    }
    void press_print()
    {
        ws->print_btn().invoke();
        pump();
    }
    void expect_button_idle() const
    {
        EXPECT_EQ(ws->print_btn().cget("-text"), PASSPORT_PRINT_TEXT);
        EXPECT_EQ(ws->print_btn().cget("-state"), "normal");
    }
    const DialogCall& only_message() const
    {
        static const DialogCall none { DialogCall::Kind::Info, "<none>", "", {}, "" };
        std::vector<const DialogCall*> messages;
        for (const DialogCall& call : const_cast<PassportOutputTest*>(this)->dialogs().calls())
            if (call.kind != DialogCall::Kind::SaveFile)
                messages.push_back(&call);
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? none : *messages.back();
    }
    // The one message box of the press, and the button idle again after it.
    void expect_told(DialogCall::Kind kind, const std::string& title, const std::string& text) const
    {
        const DialogCall& shown = only_message();
        EXPECT_EQ(shown.kind, kind);
        EXPECT_EQ(shown.title, title);
        EXPECT_EQ(shown.text, text);
        expect_button_idle();
    }
    sheet_support::TestConfig config;
    // The print files' folder below the test's own: the login's runtime folder on POSIX, the local
    // application data on Windows.
    kltest::ScopedEnv private_base { testing_support::private_folder_base_variable(), scratch.path() };
};

} // namespace passport_testing
