#include "tk_harness.hpp"

#include "main/kestrolane_master.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

using namespace testing_support;

namespace {

class MainWindow : public TkTest {};

TEST_F(MainWindow, ShowsItsLabelsAndAsksBeforeExit)
{
    tk::Toplevel host(tk::root());
    auto* master = tk::open_window<kestrolane::KestrolaneMaster>(host);
    ASSERT_NE(master, nullptr);
    pump();
    for (const char* text : { "🪪 A Card Print", "🖨️ OPEN MULTI-CARD", "🗂️ PRINT QUEUE: 0/5", "⏻ Exit" })
        EXPECT_FALSE(find_by_text(host, text).empty()) << text;
    save_screenshot(host, "minimal_main_window");

    dialogs().answer_no();
    press(host, "⏻ Exit");
    EXPECT_TRUE(host.exists());
    dialogs().answer_yes();
    press(host, "⏻ Exit");
    EXPECT_FALSE(host.exists());
    ASSERT_EQ(dialogs().calls().size(), 2u);
    EXPECT_EQ(dialogs().calls()[0].title, "System Shutdown");
    EXPECT_EQ(dialogs().calls()[0].text, "Completely close the application?");
}

} // namespace
