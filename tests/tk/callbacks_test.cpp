/*
 * Runs widget commands, key and wheel events, timers and dialogs through the Tk layer, and checks
 * the counters, strings and vectors their callbacks filled. Callbacks capture locals by reference,
 * so the widgets and timers must not outlive the test that made them. Where an event or a timer is
 * involved, the event loop is run before the result is read. Answers for the dialog double are
 * queued before the code asks for them.
 */
#include "test_output.hpp"
#include "tk_harness.hpp"

#include "tk/canvas.hpp"
#include "tk/interpreter.hpp"
#include "tk/toplevel.hpp"

#include <filesystem>
#include <functional>
#include <stdexcept>

using namespace testing_support;

namespace {

class Callbacks : public TkTest {};

TEST_F(Callbacks, ButtonRunsItsCallbackByInvokeAndByRealClick)
{
    int presses = 0;
    tk::Button button(host(), { { "-text", "Go" }, { "-command", [&] { ++presses; } } });
    button.pack();
    pump();
    press(host(), "Go");
    EXPECT_EQ(presses, 1);

    // A real press and release over the button, delivered through Tk's own button bindings.
    tk::update();
    // Tk's button bindings remember the button the pointer has entered, and a release elsewhere
    // does not invoke. Without this event the click would count for nothing.
    tk::call({ "event", "generate", button.path(), "<Enter>", "-x", 5, "-y", 5 });
    click(button, 5, 5);
    EXPECT_EQ(presses, 2);
}

TEST_F(Callbacks, AThrowingCallbackEndsOnlyItsOwnAction)
{
    bool after_throw = false;
    int later = 0;
    tk::Button bad(host(), { { "-text", "Bad" }, { "-command", [&] {
        throw std::runtime_error("disk on fire");
        after_throw = true;
    } } });
    tk::Button good(host(), { { "-text", "Good" }, { "-command", [&] { ++later; } } });
    ::testing::internal::CaptureStderr();
    // Twice, to show that each throw is reported anew, and then the good button, to show that
    // later actions still run.
    bad.invoke();
    bad.invoke();
    good.invoke();
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(after_throw);
    EXPECT_EQ(later, 1);
    // No box, but one line each on standard error, so that a silent end can be diagnosed.
    EXPECT_EQ(trace, "kestrolane: an action ended on an error: disk on fire\n"
                     "kestrolane: an action ended on an error: disk on fire\n");
}

TEST_F(Callbacks, FileNamesWithTclSyntaxStayTextAndRunNothing)
{
    // Tcl's own file command, so that an evaluated name would leave its mark on every system.
    const std::string marker = (test_output_folder("tk") / "pwned").generic_string();
    // Brackets, braces, a dollar sign, a semicolon and a backslash before an n (not a newline) all
    // have a meaning in Tcl. Evaluated as script, the bracketed part would create the marker
    // folder.
    const std::string name = "[file mkdir " + marker + "]{x} $env(HOME) \\n;.pdf";
    // A marker left by an earlier run would fail the last check.
    std::filesystem::remove(marker);

    tk::Label label(host(), { { "-text", name } });
    EXPECT_EQ(label.cget("-text"), name);

    tk::Entry entry(host());
    type_into(entry, name);
    EXPECT_EQ(entry.get(), name);

    dialogs().answer_file(name);
    auto chosen = tk::dialogs().open_file({ .title = "Open", .file_types = { { "PDF", { "*.pdf" } } } }, tk::root());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, name);

    std::vector<std::string> received;
    std::string command = tk::register_command(tk::ArgsCommand([&](const std::vector<std::string>& args) { received = args; }), "");
    // The name holds blanks, so two arguments arriving as exactly two words shows that neither was
    // split or joined.
    tk::call({ command, name, name });
    EXPECT_EQ(received, (std::vector<std::string> { name, name }));

    // Bound events deliver widget paths and characters through Tk's quoting, never as script.
    std::string seen;
    entry.pack();
    tk::update();
    entry.bind("<KeyPress>", [&](const tk::Event& e) { seen = e.character; });
    // An opening bracket starts a command substitution in Tcl, which makes it the telling
    // character for a binding.
    press_key(entry, "bracketleft");
    EXPECT_EQ(seen, "[");

    // The loop runs once more before the marker is looked for, so that a script left waiting for
    // it would be caught too.
    pump();
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(Callbacks, WheelArrivesAsOneEventOnEveryWindowSystem)
{
    tk::Canvas canvas(host(), { { "-width", 100 }, { "-height", 100 } });
    canvas.pack();
    std::vector<int> deltas;
    canvas.bind_wheel([&](const tk::Event& e) { deltas.push_back(e.delta); });
    tk::update();
    // X11 reports wheel steps as buttons 4 and 5, which must come out as 120 and -120.
    tk::call({ "event", "generate", canvas.path(), "<Button-4>", "-x", 10, "-y", 10 });
    tk::call({ "event", "generate", canvas.path(), "<Button-5>", "-x", 10, "-y", 10 });
    // Only the sign of a delta survives: 240 arrives as 120, -120 as itself, and 0 as 0.
    tk::call({ "event", "generate", canvas.path(), "<MouseWheel>", "-delta", 240 });
    tk::call({ "event", "generate", canvas.path(), "<MouseWheel>", "-delta", -120 });
    tk::call({ "event", "generate", canvas.path(), "<MouseWheel>", "-delta", 0 });
    pump();
    EXPECT_EQ(deltas, (std::vector<int> { 120, -120, 120, -120, 0 }));
}

TEST_F(Callbacks, TimersFireOnceAndCanBeCancelled)
{
    tk::Frame frame(host());
    int fired = 0, cancelled = 0;
    frame.after(10, [&] { ++fired; });
    tk::Timer timer = frame.after(10, [&] { ++cancelled; });
    EXPECT_TRUE(timer.pending());
    tk::after_idle([] {}, frame.path());
    // An idle callback has no delay and is listed as -1, after the two timers armed before it.
    EXPECT_EQ(tk::pending_timer_delays(frame.path()), (std::vector<int> { 10, 10, -1 }));
    timer.cancel();
    EXPECT_FALSE(timer.pending());
    EXPECT_EQ(tk::pending_timer_delays(frame.path()), (std::vector<int> { 10, -1 }));
    // Well past the 10 ms delay, so a cancelled timer that was still alive would have fired by
    // now.
    pump_for(60);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(tk::pending_timer_delays(frame.path()).empty()) << "fired timers are forgotten";

    // Fired on demand: once, at once, and the timer it arms stays pending.
    int ticks = 0;
    // The lambda arms itself again by name, which needs a declared type rather than auto. A minute
    // cannot pass within the test, so only the call on demand makes it tick.
    std::function<void()> tick = [&] { ++ticks; frame.after(60000, tick); };
    frame.after(60000, tick);
    tk::fire_pending_timers(frame.path());
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(tk::pending_timer_delays(frame.path()), (std::vector<int> { 60000 }));
    // The timer armed by the first tick fires in its turn. A count of 2 shows that each call runs
    // only what was pending when it began.
    tk::fire_pending_timers(frame.path());
    EXPECT_EQ(ticks, 2);
}

TEST_F(Callbacks, DialogDoubleAnswersInOrderAndRecordsEveryCall)
{
    // Answers are used in the order they were queued: yes for the first question, no for the
    // second.
    dialogs().answer_yes();
    dialogs().answer_no();
    EXPECT_TRUE(tk::dialogs().ask_yes_no("System Shutdown", "Completely close the application?"));
    EXPECT_FALSE(tk::dialogs().ask_yes_no("Again", "Sure?"));
    tk::dialogs().show_error("Module Error", "Failed to load Passport module:\nno such file");
    // No file answer has been queued, and the save comes back empty, as a cancelled dialog would.
    EXPECT_FALSE(tk::dialogs().save_file({ .title = "Save PDF", .default_extension = ".pdf", .initial_file = "card.pdf" }, {}));

    const auto& calls = dialogs().calls();
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].title, "System Shutdown");
    EXPECT_EQ(calls[0].text, "Completely close the application?");
    EXPECT_EQ(calls[2].kind, DialogCall::Kind::Error);
    EXPECT_EQ(calls[2].text, "Failed to load Passport module:\nno such file");
    EXPECT_EQ(calls[3].kind, DialogCall::Kind::SaveFile);
    EXPECT_EQ(calls[3].file_options.initial_file, "card.pdf");
}

} // namespace
