// The print sheets as the operator meets them: over the real main window, on the screen the test
// runs on (the test displays are 1366 × 768 and 1280 × 720; under wine the screen is the display
// wine was started on). Every control of each sheet lies on the screen and inside its window, and
// the whole screen is saved as a screenshot named after its size.
#include "tk_harness.hpp"

#include "print_fixtures.hpp"
#include "sheet_test_support.hpp"

#include "main/config_store.hpp"
#include "main/kestrolane_master.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/photo_4x6_print_studio.hpp"
#include "test_system.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <cstdlib>
#include <set>

using namespace kestrolane;
using namespace print_fixtures;
using namespace testing_support;

namespace {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool contains(const Rect& other) const
    {
        return other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom;
    }
};

Rect rect_of(const tk::Widget& widget) { return { widget.root_x(), widget.root_y(), widget.root_x() + widget.width(), widget.root_y() + widget.height() }; }

// The controls of `win` that are not shown whole on the screen inside the window.
std::vector<std::string> unreachable_controls(const tk::Toplevel& win)
{
    static const std::set<std::string> CONTROLS = { "Button", "TButton", "Checkbutton", "Entry", "TEntry", "TCombobox", "Scale", "Scrollbar" };
    const Rect screen { 0, 0, win.screen_width(), win.screen_height() };
    const Rect window = rect_of(win);
    std::vector<std::string> lost;
    for (const tk::Widget& widget : descendants(win)) {
        if (!CONTROLS.contains(widget.widget_class()))
            continue;
        Rect at = rect_of(widget);
        if (!widget.is_mapped() || widget.width() <= 1 || widget.height() <= 1 || !window.contains(at) || !screen.contains(at))
            lost.push_back(widget.path() + " \"" + widget.cget("-text") + "\"");
    }
    return lost;
}

class SheetsOverMainWindow : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(kestrolane::prepare_config_store().ok());
        m_top = tk::Toplevel(host());
        m_master = tk::open_window<KestrolaneMaster>(m_top, "https://127.0.0.1:1/none");
        ASSERT_NE(m_master, nullptr);
        pump();
        tk::update();
    }
    static PrintQueue one()
    {
        PrintQueue cards;
        cards.push_back({ rounded_front(), back_side() });
        return cards;
    }
    void check(const tk::Toplevel& win, const std::string& name)
    {
        ASSERT_FALSE(win.empty()) << name;
        pump();
        tk::update();
        EXPECT_EQ(unreachable_controls(win), std::vector<std::string> {}) << name;
        std::string size = std::to_string(win.screen_width()) + "x" + std::to_string(win.screen_height());
        EXPECT_FALSE(save_screen_screenshot(win, "sheet_over_main_" + size + "_" + name).empty()) << name;
        win.destroy();
        pump();
    }

    sheet_support::TestConfig config; // the main window's settings in a folder of the test's own
    tk::Toplevel m_top;
    KestrolaneMaster* m_master = nullptr;
};

} // namespace

TEST_F(SheetsOverMainWindow, EveryControlOfEachSheetIsOnTheScreen)
{
    auto* single = tk::open_window<A4PrintPreviewStudio>(m_top, SheetMode::Single, one(), "national_id");
    ASSERT_NE(single, nullptr);
    check(single->window(), "a4_single");

    for (int i = 0; i < 5; ++i)
        m_master->shared_print_queue().push_back({ rounded_front(), back_side() });
    press(m_top, "🖨️ OPEN MULTI-CARD");
    pump();
    tk::Toplevel multi;
    for (const tk::Widget& child : m_top.children())
        if (child.widget_class() == "Toplevel" && child.as<tk::Toplevel>().title() == "Kestrolane - Multi-Card Quick Print")
            multi = child.as<tk::Toplevel>();
    check(multi, "a4_multi");

    auto* photo = tk::open_window<Photo4x6PrintStudio>(m_top, one(), "national_id");
    ASSERT_NE(photo, nullptr);
    check(photo->window(), "photo_4x6");
}
