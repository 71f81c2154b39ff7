#pragma once
// The real main window in a test: its own configuration folder (APPDATA points into the test's
// temporary folder for the test's length), its sidebar, its queue and its counter; and the windows
// it opens, found by their titles.
#include "workspace_fixture.hpp"

#include "main/config_store.hpp"
#include "main/kestrolane_master.hpp"
#include "test_system.hpp"

#include <cstdlib>
#include <optional>

namespace workspace_testing {

// The open toplevel with this title, or an empty widget.
inline tk::Toplevel window_titled(const std::string& title)
{
    for (const tk::Widget& widget : descendants(tk::root()))
        if (widget.widget_class() == "Toplevel" && tk::call_text({ "wm", "title", widget.path() }) == title)
            return widget.as<tk::Toplevel>();
    return {};
}

// The message boxes among the dialog calls, without the file dialogs.
inline std::vector<DialogCall> message_boxes(const std::vector<DialogCall>& calls)
{
    std::vector<DialogCall> found;
    for (const DialogCall& call : calls)
        if (call.kind != DialogCall::Kind::OpenFile && call.kind != DialogCall::Kind::SaveFile)
            found.push_back(call);
    return found;
}

// Presses the two single-sheet buttons of a card workspace: each opens its sheet with the input grab,
// which the test then closes.
inline void open_and_close_single_sheets(const tk::Widget& workspace)
{
    for (auto [button, title] : { std::pair { "🖨️ Quick Print (Single A4 Page)", "Kestrolane - Single Quick Print" },
             { "🖼️ 4x6 Photo Print", "Kestrolane - 4x6 Photo Paper Print" } }) {
        press(workspace, button);
        pump();
        tk::Toplevel sheet = window_titled(title);
        ASSERT_FALSE(sheet.empty()) << title;
        EXPECT_EQ(tk::grab_current().path(), sheet.path());
        sheet.destroy();
        pump();
    }
}

class MainWindowTest : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (const char* before = std::getenv("APPDATA"))
            m_appdata_before = before;
        set_environment("APPDATA", m_dir.path().string());
        ASSERT_TRUE(kestrolane::prepare_config_store().ok());
        m_top = tk::Toplevel(host());
        m_master = tk::open_window<kestrolane::KestrolaneMaster>(m_top, "https://127.0.0.1:1/none");
        ASSERT_NE(m_master, nullptr);
        pump();
    }
    void TearDown() override
    {
        TkTest::TearDown();
        set_environment("APPDATA", m_appdata_before);
    }

    pdf_fixtures::TempDir m_dir;
    std::optional<std::string> m_appdata_before;
    tk::Toplevel m_top;
    kestrolane::KestrolaneMaster* m_master = nullptr;
};

} // namespace workspace_testing
