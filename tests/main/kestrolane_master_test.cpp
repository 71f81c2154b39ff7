/*
 * Tests the main window: its size and clock text as plain functions, then the real window with its
 * dialogs answered by the harness. `MainWindow::open` builds the window with a chosen set of tools
 * and replaces the call that ends the process with one that records the exit code. The tests then
 * press buttons by their text and look at widgets, queue, dialogs and timers. FakeTool takes the
 * place of a real module where a test needs to count loads or make one fail. Answers to a dialog
 * are set before the press that opens it.
 */
#include "tk_harness.hpp"

#include "imaging/pixel_maps.hpp"
#include "main/kestrolane_master.hpp"
#include "main/legal_notice.hpp"
#include "main/main_window_layout.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "tk/shaped_text.hpp"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <stdexcept>

using namespace testing_support;
using kestrolane::KestrolaneMaster;

namespace {

TEST(MainWindowLayout, SizeAndPlaceFollowTheScreen)
{
    struct Case {
        int screen_w, screen_h;
        kestrolane::WindowGeometry expected;
    };
    // The expected numbers agree with these rules: 1200 x 720, but 95% of a width up to 1300 and
    // 90% of a height up to 800, so 1300 gives 1235 and 1301 gives 1200. Left and top are half the
    // screen less half the window, each half rounded down: 650 - 617 = 33. If the minimum of 1024
    // x 700 would then pass the screen's edge, the window moves back, though not beyond 0: 720 -
    // 700 = 20.
    const Case cases[] = {
        { 1920, 1080, { 1200, 720, 360, 180 } },
        { 1300, 800, { 1235, 720, 33, 40 } },
        { 1301, 801, { 1200, 720, 50, 40 } },
        { 1366, 768, { 1200, 691, 83, 39 } },   // 700 high by its minimum size, still on the screen
        { 1280, 720, { 1216, 648, 32, 20 } },   // 700 high from y = 36 would end below the screen
        { 1100, 700, { 1045, 630, 28, 0 } },
        { 1024, 600, { 972, 540, 0, 0 } },      // smaller than the minimum: from the top-left corner
    };
    for (const Case& c : cases) {
        kestrolane::WindowGeometry g = kestrolane::main_window_geometry(c.screen_w, c.screen_h);
        EXPECT_EQ(g.width, c.expected.width) << c.screen_w;
        EXPECT_EQ(g.height, c.expected.height) << c.screen_h;
        EXPECT_EQ(g.left, c.expected.left) << c.screen_w;
        EXPECT_EQ(g.top, c.expected.top) << c.screen_h;
    }
}

TEST(MainWindowLayout, ClockUsesTheTwelveHourClock)
{
    std::tm evening {};
    evening.tm_hour = 21, evening.tm_min = 5, evening.tm_sec = 7;
    EXPECT_EQ(kestrolane::clock_text(evening), "09:05:07 PM");
    // All fields are zero, and hour 0 has to read 12, not 00.
    std::tm midnight {};
    EXPECT_EQ(kestrolane::clock_text(midnight), "12:00:00 AM");
}

// A tool that counts its loads and builds a labelled frame, or fails as told.
struct FakeTool {
    int loads = 0, opens = 0;
    // Read at each call, so a test can set them after the window is open, as the launcher test
    // does with `doc.fail_open`.
    bool fail_load = false, fail_open = false;

    // The functions returned hold `this`, so the FakeTool must stay where it is and outlive every
    // press of its button. The counts rise before a failure is reported, so failed tries count
    // too.
    kestrolane::WorkspaceTool tool(const std::string& module)
    {
        return { module,
            [this] { ++loads; return fail_load ? util::Status::failure("no such module") : util::Status {}; },
            [this, module](const kestrolane::WorkspaceContext& context) {
                ++opens;
                // The frame and label are packed before the throw, so a failing tool leaves
                // widgets behind for the launcher to clear away.
                tk::Frame frame(context.parent_frame);
                tk::Label(frame, { { "-text", "tool:" + module } }).pack();
                frame.pack();
                if (fail_open)
                    throw std::runtime_error("constructor broke");
            } };
    }
};

class MainWindow : public TkTest {
protected:
    // Opens the window in a new Toplevel and lets pending events run, so the timers may already
    // have fired when it returns. The address is on the loopback interface, so a request made to
    // it stays on this machine.
    KestrolaneMaster& open(kestrolane::WorkspaceTools tools = kestrolane::default_workspace_tools())
    {
        m_top = tk::Toplevel(host());
        m_master = tk::open_window<KestrolaneMaster>(m_top, "https://127.0.0.1:1/none", std::move(tools));
        // Set before the first events run: from here on an exit adds its code to exit_codes and
        // the test process lives on.
        m_master->terminate_process = [this](int code) { exit_codes.push_back(code); };
        pump();
        return *m_master;
    }
    // The frame that currently fills the workspace, or an empty widget; comparing two results
    // tells whether it was rebuilt.
    tk::Widget workspace_child() const
    {
        auto children = m_master->workspace().children();
        return children.empty() ? tk::Widget() : children.front();
    }

    tk::Toplevel m_top;
    // Not owned here: `open_window` gives a plain pointer, of no use once the window has been
    // closed.
    KestrolaneMaster* m_master = nullptr;
    std::vector<int> exit_codes;
};

// A small picture with the same value in each byte, so a single byte is enough to tell which card
// it is.
imaging::Image card(std::uint8_t shade)
{
    imaging::Image image(8, 5, imaging::Mode::RGB);
    std::fill(image.data(), image.data() + image.byte_size(), shade);
    return image;
}

TEST_F(MainWindow, ShowsTheDesignedLayout)
{
    KestrolaneMaster& master = open();
    EXPECT_EQ(m_top.title(), "Kestrolane - Technology Edition (v2.0.0)");
    const char* texts[] = { "Kestrolane", "🔄 Refresh", "🗂️ PRINT QUEUE: 0/5", "⏻ Exit", "DOCUMENT MODULES", "🪪 A Card Print",
        "👦 Child A Print", "🪪 MahaID Print", "💳 PAN Print", "🗳️ Voter Print", "🏥 Ayushman Card", "🏥 ABHA Card",
        "📷 Passport Photo", "✂ Manual Crop", "📄 Doc Resizer", "PRODUCTION ENGINE", "🖨️ OPEN MULTI-CARD", "🗑️ Flush Memory",
        "⚙️ Printer Settings", "⚡ Kestrolane Production Engine", "🛡️ COMPLIANCE VERIFIED",
        "100% Native Architecture. Zero Alteration. Zero Data Logging." };
    for (const char* text : texts)
        EXPECT_FALSE(find_by_text(m_top, text).empty()) << text;
    // The clock was set before the window was first shown.
    EXPECT_TRUE(find_by_text(m_top, "00:00:00").empty());
    EXPECT_EQ(master.api_url(), "https://127.0.0.1:1/none");
    // The notice strip (35 px), the top bar (55 px) and the line under it (2 px) span the window; the
    // sidebar takes 250 px of the rest and the workspace area all that is left.
    auto size = [](const tk::Widget& w) {
        // `winfo` gives the sizes as laid out on the screen, unlike `cget`, which returns what was
        // asked for.
        return std::pair { tk::call_int({ "winfo", "width", w.path() }), tk::call_int({ "winfo", "height", w.path() }) };
    };
    const auto [window_w, window_h] = size(m_top);
    tk::Widget top_bar(tk::call_text({ "winfo", "parent", find_by_text(m_top, "Kestrolane").path() }));
    EXPECT_EQ(size(top_bar), (std::pair { window_w, 55 })) << "the bar keeps its height whatever it holds";
    EXPECT_EQ(size(master.workspace()), (std::pair { window_w - 250, window_h - 35 - 55 - 2 }));
    EXPECT_EQ(m_top.cget("-bg"), "#0f172a");
    EXPECT_EQ(tk::call_text({ "wm", "minsize", m_top.path() }), "1024 700");
    // In the top bar: the name 25 px from the left, the actions 18 px from the right, 8 px after the
    // refresh button and 12 px after the queue counter.
    auto x_of = [](const tk::Widget& w) { return tk::call_int({ "winfo", "x", w.path() }); };
    auto width_of = [](const tk::Widget& w) { return tk::call_int({ "winfo", "width", w.path() }); };
    EXPECT_EQ(x_of(find_by_text(m_top, "Kestrolane")), 25);
    const tk::Widget refresh = find_by_text(m_top, "🔄 Refresh"), counter = find_by_text(m_top, "🗂️ PRINT QUEUE: 0/5"), exit = find_by_text(m_top, "⏻ Exit");
    const tk::Widget actions(tk::call_text({ "winfo", "parent", refresh.path() }));
    EXPECT_EQ(x_of(actions) + width_of(actions), window_w - 18);
    EXPECT_EQ(x_of(counter), x_of(refresh) + width_of(refresh) + 8);
    std::istringstream packed(tk::call_text({ "pack", "slaves", actions.path() }));
    std::vector<std::string> slaves { std::istream_iterator<std::string>(packed), std::istream_iterator<std::string>() };
    // The clock's text changes, so it cannot be found by text: the third entry is compared with
    // itself and only the other three and the count are checked. The size test keeps the list from
    // being read past its end when there are fewer.
    ASSERT_EQ(slaves, (std::vector<std::string> { refresh.path(), counter.path(), slaves.size() > 2 ? slaves[2] : "", exit.path() }));
    EXPECT_EQ(x_of(tk::Widget(slaves[2])), x_of(counter) + width_of(counter) + 12);
    // Bring the Hindi part of the scrolling notice into view for the picture.
    tk::Canvas strip = descendants(m_top).front().as<tk::Canvas>();
    strip.coords(strip.find_all().front(), { -1150.0, 17 });
    save_screenshot(m_top, "main_window");
}

TEST_F(MainWindow, SidebarButtonsTakeTheirHoverColourAndGiveItBack)
{
    open();
    tk::Widget pan = find_by_text(m_top, "💳 PAN Print");
    // Finishes pending layout and drawing, so the made-up mouse events meet a button that is on
    // the screen.
    tk::update();
    tk::call({ "event", "generate", pan.path(), "<Enter>" });
    EXPECT_EQ(pan.cget("-bg"), "#fb923c");
    tk::call({ "event", "generate", pan.path(), "<Leave>" });
    EXPECT_EQ(pan.cget("-bg"), "#f97316");
}

TEST_F(MainWindow, TopBarButtonsShowTheirPressedColourOnlyWhileHeldDown)
{
    open();
    tk::Widget refresh = find_by_text(m_top, "🔄 Refresh");
    tk::update();
    tk::call({ "event", "generate", refresh.path(), "<Enter>" });
    // Tk paints a button under the mouse in -activebackground, so no hover effect shows as long as
    // this equals the button's own -bg, #b45309.
    EXPECT_EQ(refresh.cget("-activebackground"), "#b45309") << "under the mouse it keeps its colour";
    tk::call({ "event", "generate", refresh.path(), "<ButtonPress-1>" });
    EXPECT_EQ(refresh.cget("-activebackground"), "#92400e");
    tk::call({ "event", "generate", refresh.path(), "<ButtonRelease-1>" });
    pump();
    EXPECT_EQ(refresh.cget("-activebackground"), "#b45309");
}

TEST_F(MainWindow, NoticeScrollsLeftAndReentersFromTheScreensRightEdge)
{
    open();
    // The strip is found as the first descendant of the window, so the class is checked before
    // canvas calls rely on it.
    tk::Canvas strip = descendants(m_top).front().as<tk::Canvas>();
    ASSERT_EQ(strip.widget_class(), "Canvas");
    int item = strip.find_all().front();
    double x0 = strip.coords(item)[0];
    // At 20 ms a step, 120 ms make about six steps; a busy machine may fit fewer, so the test asks
    // only for a move to the left by an even number of pixels.
    pump_for(120);
    double x1 = strip.coords(item)[0];
    EXPECT_LT(x1, x0);
    EXPECT_EQ(static_cast<int>(x0 - x1) % 2, 0);
    // Once the whole notice has left on the left, the next step puts it back at the screen's width.
    strip.coords(item, { -1.0e6, 17 });
    pump_for(40);
    double restarted = strip.coords(item)[0];
    EXPECT_LE(restarted, m_top.screen_width());
    EXPECT_GT(restarted, m_top.screen_width() - 20); // a few steps of 2 px since

    // One step at a time: a notice whose right edge comes to 0 is still in the strip and only moves
    // on; the step after, its right edge below 0, puts it back at the screen's width.
    auto step = [&](double from) {
        // Fires the armed timer by hand instead of waiting, so each call is exactly one step and
        // the result does not hang on the machine's speed.
        strip.coords(item, { from, 17 });
        tk::fire_pending_timers(strip.path());
        return strip.coords(item)[0];
    };
    strip.coords(item, { 0.0, 17 });
    const double reach = (*strip.bbox(item)).right; // from the anchor to the right edge
    EXPECT_EQ(step(100), 98);
    // With a reach of 3000, a start at -2998 goes to -3000: the right edge is at 0 and the notice
    // stays. A start at -2999 would come to -3001 with its edge at -1, so the anchor goes back to
    // the screen's width.
    EXPECT_EQ(step(2 - reach), -reach) << "at 0 it is not yet gone";
    EXPECT_EQ(step(1 - reach), m_top.screen_width());
}

// The pace is held by what the timers are armed with, not by a clock: each step moves the notice
// 2 px and arms the next one 20 ms on, each clock update the next 1000 ms on.
TEST_F(MainWindow, TheNoticeStepsTwoPixelsEvery20MsAndTheClockEverySecond)
{
    // Built without `open()`, which runs events and so could fire the timers before they are read.
    m_top = tk::Toplevel(host());
    m_master = tk::open_window<KestrolaneMaster>(m_top, "https://127.0.0.1:1/none", kestrolane::default_workspace_tools());
    // No event has run yet: only the constructor's own first step.
    tk::Canvas strip = descendants(m_top).front().as<tk::Canvas>();
    ASSERT_EQ(strip.widget_class(), "Canvas");
    const int item = strip.find_all().front();
    // The anchor starts at the screen's width and the constructor takes one step of 2 px, so a
    // 1366 px screen gives 1364. A second chain of timers would show as a second entry in the list
    // below.
    EXPECT_EQ(strip.coords(item), (std::vector<double> { double(m_top.screen_width() - 2), 17 }));
    EXPECT_EQ(tk::pending_timer_delays(strip.path()), (std::vector<int> { 20 }));
    const tk::Widget counter = find_by_text(m_top, "🗂️ PRINT QUEUE: 0/5");
    std::istringstream packed(tk::call_text({ "pack", "slaves", tk::call_text({ "winfo", "parent", counter.path() }) }));
    std::vector<std::string> actions { std::istream_iterator<std::string>(packed), std::istream_iterator<std::string>() };
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(tk::pending_timer_delays(actions[2]), (std::vector<int> { 1000 })) << "the clock";
    // Set as in `open()`, so that closing the window afterwards cannot end the test process.
    m_master->terminate_process = [this](int code) { exit_codes.push_back(code); };
}

// The fonts, colours and padding of the window's fixed widgets, as designed; the notice is drawn by
// the text shaper, 10 points bold, "#fecaca" on "#991b1b", three notices end to end.
TEST_F(MainWindow, EachFixedWidgetTakesItsDesignedLook)
{
    open();
    auto by_text = [&](std::string_view text) { return find_by_text(m_top, text); };
    const tk::Widget counter = by_text("🗂️ PRINT QUEUE: 0/5");
    const tk::Widget actions(tk::call_text({ "winfo", "parent", counter.path() }));
    // `lindex` with 2 takes the third widget in packing order, the clock, whose text changes every
    // second.
    const tk::Widget clock(tk::call_text({ "lindex", tk::call_text({ "pack", "slaves", actions.path() }), "2" }));
    const tk::Widget product = by_text("Kestrolane");
    const tk::Widget top_bar(tk::call_text({ "winfo", "parent", product.path() }));
    const tk::Widget sidebar(tk::call_text({ "winfo", "parent", by_text("DOCUMENT MODULES").path() }));
    tk::Canvas strip = descendants(m_top).front().as<tk::Canvas>();

    // In each call the first list holds the widget's own options and the second its packing. -padx
    // can stand in both: for Refresh 9 px lie inside the button and "0 8" puts 8 px outside, on
    // its right.
    expect_look(strip, "notice strip", { { "-bg", "#991b1b" }, { "-height", "35" }, { "-highlightthickness", "0" } }, { { "-side", "top" }, { "-fill", "x" } });
    expect_look(top_bar, "top bar", { { "-bg", "#1e293b" }, { "-height", "55" }, { "-bd", "0" } }, { { "-side", "top" }, { "-fill", "x" } });
    expect_look(product, "product", { { "-font", "20 bold" }, { "-fg", "#38bdf8" }, { "-bg", "#1e293b" } }, { { "-side", "left" }, { "-padx", "25 5" } });
    expect_look(actions, "actions", { { "-bg", "#1e293b" } }, { { "-side", "right" }, { "-padx", "5 18" } });
    expect_look(counter, "counter", { { "-font", "11 bold" }, { "-fg", "#fbbf24" }, { "-bg", "#1e293b" } }, { { "-side", "left" }, { "-padx", "0 12" } });
    expect_look(clock, "clock", { { "-font", "11 bold" }, { "-fg", "#f87171" }, { "-bg", "#1e293b" } }, { { "-side", "left" }, { "-padx", "0 12" } });
    struct TopButton {
        const char* text;
        const char* bg;
        const char* padx;
    };
    for (const TopButton& b : { TopButton { "🔄 Refresh", "#b45309", "0 8" }, TopButton { "⏻ Exit", "#9f1239", "0" } })
        expect_look(by_text(b.text), b.text,
            { { "-font", "9 bold" }, { "-fg", "white" }, { "-activeforeground", "white" }, { "-bg", b.bg }, { "-relief", "flat" }, { "-bd", "0" },
                { "-highlightthickness", "0" }, { "-cursor", "hand2" }, { "-padx", "9" }, { "-pady", "3" } },
            { { "-side", "left" }, { "-padx", b.padx } });
    expect_look(sidebar, "sidebar", { { "-bg", "#1e293b" }, { "-width", "250" } }, { { "-side", "left" }, { "-fill", "y" } });
    expect_look(by_text("DOCUMENT MODULES"), "first heading", { { "-font", "9 bold" }, { "-fg", "#64748b" }, { "-bg", "#1e293b" } },
        { { "-anchor", "w" }, { "-padx", "15" }, { "-pady", "5 2" } });
    expect_look(by_text("PRODUCTION ENGINE"), "second heading", { { "-font", "9 bold" }, { "-fg", "#64748b" } }, { { "-anchor", "w" }, { "-padx", "15" }, { "-pady", "10 2" } });
    for (const char* text : { "🪪 A Card Print", "📄 Doc Resizer", "⚙️ Printer Settings" })
        expect_look(by_text(text), text,
            { { "-font", "9 bold" }, { "-anchor", "w" }, { "-fg", "white" }, { "-activeforeground", "white" }, { "-relief", "flat" }, { "-bd", "0" },
                { "-highlightthickness", "0" }, { "-cursor", "hand2" }, { "-padx", "15" }, { "-pady", "5" } },
            { { "-fill", "x" }, { "-padx", "15" }, { "-pady", "2" } });
    expect_look(m_master->workspace(), "workspace", { { "-bg", "#0f172a" } }, { { "-side", "top" }, { "-fill", "both" }, { "-expand", "1" } });

    const std::string notice = std::string(kestrolane::LEGAL_NOTICE) + kestrolane::LEGAL_NOTICE + kestrolane::LEGAL_NOTICE;
    // The expected picture is drawn by the same shaper with the designed style and turned into
    // RGB, so the comparison covers text, font size and colours at once.
    const imaging::Image expected = imaging::convert(
        tk::render_text(notice, tk::TextStyle { .size = 10, .bold = true, .colour = "#fecaca", .background = "#991b1b" }), imaging::Mode::RGB);
    const imaging::Image shown = photo_pixels(strip.itemcget(strip.find_all().front(), "-image"));
    ASSERT_EQ(shown.width(), expected.width());
    ASSERT_EQ(shown.height(), expected.height());
    EXPECT_TRUE(std::equal(shown.data(), shown.data() + shown.byte_size(), expected.data())) << "the notice's pixels";
}

TEST_F(MainWindow, AddToPrintQueueChecksInTheDesignedOrder)
{
    KestrolaneMaster& master = open();
    imaging::Image front = card(10), back = card(20);
    // Turns a refusal into its text and a success into an empty string; any other kind of
    // exception passes through and fails the test.
    auto message = [&](const imaging::Image* f, const imaging::Image* b) -> std::string {
        try {
            master.add_to_print_queue(f, b);
            return "";
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
    };
    // The order of the checks is both missing, queue full, front missing, back missing. With five
    // pairs queued, a missing back therefore gives the message about the full queue, while two
    // missing pictures still give the first message.
    EXPECT_EQ(message(nullptr, nullptr), "Select at least a FRONT or BACK crop first.");
    EXPECT_EQ(message(nullptr, &back), "FRONT crop is required for Print Queue.");
    EXPECT_EQ(message(&front, nullptr), "BACK crop is required for Print Queue.");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(message(&front, &back), "");
    EXPECT_EQ(find_by_text(m_top, "🗂️ PRINT QUEUE: 5/5").empty(), false);
    EXPECT_EQ(message(&front, nullptr), "Global Print Queue is full (5/5).");
    EXPECT_EQ(message(nullptr, nullptr), "Select at least a FRONT or BACK crop first.");
    EXPECT_EQ(master.shared_print_queue().size(), 5u);

    // Queued pairs are copies: later edits of the workspace's images do not reach them.
    front.data()[0] = 99;
    EXPECT_EQ(master.shared_print_queue().front().front.data()[0], 10);
}

TEST_F(MainWindow, FlushRefreshAndTheEmptyQueueWarning)
{
    FakeTool aadhaar;
    kestrolane::WorkspaceTools tools = kestrolane::default_workspace_tools();
    tools.aadhaar = aadhaar.tool("uid_module");
    KestrolaneMaster& master = open(std::move(tools));

    press(m_top, "🖨️ OPEN MULTI-CARD");
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].title, "System Halt");
    EXPECT_EQ(dialogs().calls()[0].text, "The Print Queue is currently empty.");

    imaging::Image front = card(1), back = card(2);
    master.add_to_print_queue(&front, &back);
    // Two pairs, so that a flush taking away just one would be noticed.
    master.add_to_print_queue(&front, &back);
    press(m_top, "🗑️ Flush Memory");
    EXPECT_TRUE(master.shared_print_queue().empty());
    EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: 0/5").empty());

    master.add_to_print_queue(&front, &back);
    press(m_top, "🪪 A Card Print");
    EXPECT_FALSE(find_by_text(m_top, "tool:uid_module").empty());
    // A tool that asks for little space still gets all of the workspace area.
    EXPECT_EQ(tk::call_int({ "winfo", "height", master.workspace().path() }), tk::call_int({ "winfo", "height", m_top.path() }) - 35 - 55 - 2);
    // Opening a tool keeps the queue; Refresh below empties it and puts the dashboard back in the
    // tool's place.
    EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: 1/5").empty());
    press(m_top, "🔄 Refresh");
    EXPECT_TRUE(master.shared_print_queue().empty());
    EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: 0/5").empty());
    EXPECT_TRUE(find_by_text(m_top, "tool:uid_module").empty());
    EXPECT_FALSE(find_by_text(m_top, "⚡ Kestrolane Production Engine").empty());
    EXPECT_EQ(dialogs().calls().size(), 1u); // flushing and refreshing ask nothing
}

TEST_F(MainWindow, ExitAsksAndEndsTheProcessOnlyOnYes)
{
    open();
    // The answer has to be waiting before the press, since the dialog is answered while the press
    // is still being handled.
    dialogs().answer_no();
    press(m_top, "⏻ Exit");
    EXPECT_TRUE(m_top.exists());
    EXPECT_TRUE(exit_codes.empty());

    // The close box asks the same question.
    dialogs().answer_no();
    // `wm protocol` without a command returns the handler registered for the close box; calling it
    // by name does what the window manager's close would.
    tk::call({ tk::call_text({ "wm", "protocol", m_top.path(), "WM_DELETE_WINDOW" }) });
    EXPECT_TRUE(m_top.exists());

    dialogs().answer_yes();
    press(m_top, "⏻ Exit");
    EXPECT_FALSE(m_top.exists());
    EXPECT_EQ(exit_codes, (std::vector<int> { 0 }));
    ASSERT_EQ(dialogs().calls().size(), 3u);
    for (const DialogCall& call : dialogs().calls()) {
        EXPECT_EQ(call.title, "System Shutdown");
        EXPECT_EQ(call.text, "Completely close the application?");
    }
}

TEST_F(MainWindow, LauncherBuildsToolsOnceAndFallsBackToTheDashboard)
{
    FakeTool aadhaar, child, doc;
    // Each tool fails at another stage: aadhaar when loading, child while building; doc works at
    // first, and passport is not there at all.
    aadhaar.fail_load = true;
    child.fail_open = true;
    kestrolane::WorkspaceTools tools = kestrolane::default_workspace_tools();
    tools.aadhaar = aadhaar.tool("uid_module");
    tools.bal_aadhaar = child.tool("bal_aadhaar_module");
    tools.doc_resize = doc.tool("doc_resize_studio");
    tools.passport = kestrolane::missing_tool("passport_module");
    open(std::move(tools));

    // A failed load: back to the dashboard without a word, and tried again at the next press.
    press(m_top, "🪪 A Card Print");
    press(m_top, "🪪 A Card Print");
    // Two loads show that a failed one is not remembered as done.
    EXPECT_EQ(aadhaar.loads, 2);
    EXPECT_TRUE(dialogs().calls().empty());
    EXPECT_FALSE(find_by_text(m_top, "⚡ Kestrolane Production Engine").empty());

    // A constructor that fails half-way: its box, and nothing of it left behind.
    press(m_top, "👦 Child A Print");
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].title, "Error");
    EXPECT_EQ(dialogs().calls()[0].text, "Bal Aadhaar module file 'bal_aadhaar_module' is missing!\nconstructor broke");
    // The label was packed before the throw, so finding none shows that the launcher removed the
    // half-built frame.
    EXPECT_TRUE(find_by_text(m_top, "tool:bal_aadhaar_module").empty());
    EXPECT_FALSE(find_by_text(m_top, "⚡ Kestrolane Production Engine").empty());

    // A tool this build lacks names itself in its box.
    press(m_top, "📷 Passport Photo");
    ASSERT_EQ(dialogs().calls().size(), 2u);
    EXPECT_EQ(dialogs().calls()[1].title, "Module Error");
    EXPECT_EQ(dialogs().calls()[1].text, "Failed to load Passport module:\nNo module named 'passport_module' in this build");

    // The document resizer leaves the workspace frame as it is.
    tk::Widget dashboard = workspace_child();
    press(m_top, "📄 Doc Resizer");
    press(m_top, "📄 Doc Resizer");
    EXPECT_EQ(doc.opens, 2);
    // The same widget as before the two presses, so the dashboard was left standing and not
    // rebuilt.
    EXPECT_EQ(workspace_child(), dashboard);
    doc.fail_open = true;
    press(m_top, "📄 Doc Resizer");
    EXPECT_EQ(dialogs().calls().back().title, "Doc Resize Studio Error");
    EXPECT_EQ(dialogs().calls().back().text, "Failed to open Doc Resize Studio.\n\nconstructor broke");
}

TEST_F(MainWindow, EachDashboardReplacesTheLastAndOwnsTheBannerStrip)
{
    KestrolaneMaster& master = open();
    // `open()` has already made one dashboard, so three have been built when the children are
    // counted.
    master.show_welcome_dashboard();
    master.show_welcome_dashboard();
    EXPECT_EQ(master.workspace().children().size(), 1u);
    EXPECT_TRUE(master.update_banner_frame().exists());
    // A Tk path begins with its parent's path, so this prefix test shows that the banner strip
    // lies inside the dashboard now shown and not in one already replaced.
    EXPECT_EQ(master.update_banner_frame().path().rfind(workspace_child().path(), 0), 0u);
}

TEST_F(MainWindow, TheDashboardTakesItsDesignedLook)
{
    KestrolaneMaster& master = open();
    const tk::Widget heading = find_by_text(m_top, "⚡ Kestrolane Production Engine");
    // Both frames carry no text, so they are reached as the parents of labels that do.
    const tk::Widget dash_frame(tk::call_text({ "winfo", "parent", heading.path() }));
    const tk::Widget title = find_by_text(m_top, "🛡️ COMPLIANCE VERIFIED");
    const tk::Widget trust_frame(tk::call_text({ "winfo", "parent", title.path() }));
    // `pack slaves` joins the paths with single spaces, so one string comparison checks the
    // children, their number and their order.
    EXPECT_EQ(tk::call_text({ "pack", "slaves", dash_frame.path() }),
        heading.path() + " " + master.update_banner_frame().path() + " " + trust_frame.path());
    expect_look(dash_frame, "dashboard", { { "-bg", "#0f172a" } }, { { "-expand", "1" }, { "-fill", "both" }, { "-padx", "50" }, { "-pady", "20" } });
    expect_look(heading, "heading", { { "-font", "26 bold" }, { "-fg", "#f8fafc" }, { "-bg", "#0f172a" } }, { { "-pady", "0 5" } });
    expect_look(master.update_banner_frame(), "banner strip", { { "-bg", "#0f172a" } }, { { "-fill", "x" }, { "-padx", "0" }, { "-pady", "0" } });
    expect_look(trust_frame, "compliance box", { { "-bg", "#1e293b" }, { "-bd", "1" }, { "-relief", "solid" }, { "-padx", "20" }, { "-pady", "20" } },
        { { "-fill", "none" }, { "-pady", "30" } });
    expect_look(title, "compliance title", { { "-font", "13 bold" }, { "-fg", "#10b981" }, { "-bg", "#1e293b" } }, { { "-pady", "0" } });
    expect_look(find_by_text(m_top, "100% Native Architecture. Zero Alteration. Zero Data Logging."), "compliance line",
        { { "-font", "9 normal" }, { "-fg", "#cbd5e1" }, { "-bg", "#1e293b" } }, { { "-pady", "5" } });
}

} // namespace
