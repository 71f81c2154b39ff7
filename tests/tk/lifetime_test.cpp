/*
 * Checks how long a C++ object lives when it is tied to a Tk window, and that a scoped holder
 * destroys the window it holds. Objects opened through tk::open_window count themselves in
 * Probe::alive, so a test can close a window and read from the counter whether the object went
 * with it. The counters are static because they are read after the object is gone, and SetUp puts
 * them back to zero before each test. Deletion waits for the outermost callback to return, which
 * the nested-loop test relies on.
 */
#include "tk_harness.hpp"

#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "tk/toplevel.hpp"

using namespace testing_support;

namespace {

// A window class as the tools write them: the Tk window in a field, behaviour wired in the constructor.
class Probe {
public:
    static inline int alive = 0;
    static inline int ticks = 0;

    Probe()
        : m_window(tk::root(), { { "-bg", "#0f172a" } })
    {
        ++alive;
        m_close = tk::Button(m_window, { { "-text", "Close" }, { "-command", [this] { m_window.destroy(); } } });
        m_modal = tk::Button(m_window, { { "-text", "Modal" }, { "-command", [this] { run_modal(); } } });
        // Still pending when a test closes the window at once; if it outlived the object, its
        // captured this would dangle.
        m_window.after(30, [this] { ++ticks; });
    }
    ~Probe() { --alive; }
    const tk::Toplevel& window() const { return m_window; }

    bool resumed_after_close = false;
    bool window_existed_after_loop = true;

private:
    // A nested loop during which the window is closed under the running method.
    void run_modal()
    {
        // Fires after 5 ms, well before the waiter goes at 40 ms, so the window is destroyed while
        // wait_window is still running its loop.
        m_window.after(5, [this] { m_window.destroy(); });
        // A child of the root, not of m_window: otherwise destroying m_window would take the
        // waiter along and end the wait early.
        tk::Toplevel waiter(tk::root());
        waiter.after(40, [waiter] { waiter.destroy(); });
        waiter.wait_window();
        // Writes to a member after m_window is gone, so the object has to outlive its window until
        // this method returns.
        resumed_after_close = true;
        window_existed_after_loop = m_window.exists();
    }

    tk::Toplevel m_window;
    tk::Button m_close;
    tk::Button m_modal;
};

class Lifetime : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        Probe::alive = 0;
        Probe::ticks = 0;
    }
};

TEST_F(Lifetime, ClosingTheWindowFreesTheObjectAndItsPendingTimerNeverFires)
{
    std::size_t callbacks_before = tk::live_callback_count();
    Probe* probe = tk::open_window<Probe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_GT(tk::live_callback_count(), callbacks_before);

    press(probe->window(), "Close");
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_EQ(tk::live_callback_count(), callbacks_before);
    // Longer than the probe's 30 ms timer, so a timer that survived the close would have counted
    // by now.
    pump_for(80);
    EXPECT_EQ(Probe::ticks, 0);
}

TEST_F(Lifetime, DestroyingAParentFreesTheObjectsOfItsChildren)
{
    tk::Frame host(tk::root());
    struct Child {
        explicit Child(const tk::Widget& parent) : frame(parent) { ++Probe::alive; }
        ~Child() { --Probe::alive; }
        const tk::Frame& window() const { return frame; }
        tk::Frame frame;
    };
    tk::open_window<Child>(host);
    tk::open_window<Child>(host);
    EXPECT_EQ(Probe::alive, 2);
    host.destroy();
    EXPECT_EQ(Probe::alive, 0);
}

TEST_F(Lifetime, AMethodResumedAfterANestedLoopSeesItsWindowGoneAndTheObjectStillValid)
{
    Probe* probe = tk::open_window<Probe>();
    ASSERT_NE(probe, nullptr);
    // Filled inside the guarded call, because probe is already deleted when that call returns.
    bool resumed = false, existed = true;
    // Read the results from inside the method's own window lifetime: wrap the modal button.
    tk::Widget modal = find_by_text(probe->window(), "Modal");
    ASSERT_FALSE(modal.empty());
    tk::guarded([&] {
        modal.call({ "invoke" });
        // Still inside a callback: the object must not have been deleted yet.
        resumed = probe->resumed_after_close;
        existed = probe->window_existed_after_loop;
    });
    EXPECT_TRUE(resumed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(Probe::alive, 0); // deleted once the outermost callback returned
}

TEST_F(Lifetime, ScopedWindowIsDestroyedWithItsOwner)
{
    std::string path;
    {
        tk::ScopedWindow<tk::Toplevel> dialog(tk::Toplevel(tk::root()));
        path = dialog.path();
        EXPECT_TRUE(dialog.exists());
    }
    EXPECT_EQ(tk::call_int({ "winfo", "exists", path }), 0);
}

// Each case: what the target holds, what is moved into it, and which windows must still be there.
TEST_F(Lifetime, ScopedWindowMovesDestroyWhatTheyReplace)
{
    using Scoped = tk::ScopedWindow<tk::Toplevel>;
    struct Case {
        const char* why;
        bool target_holds;
        bool source_holds;
    };
    const Case cases[] = {
        { "held over held: the target's first window goes", true, true },
        { "empty over held: the target's window goes", true, false },
        { "held into a fresh one: nothing goes", false, true },
    };
    auto exists = [](const std::string& path) { return !path.empty() && tk::call_int({ "winfo", "exists", path }) == 1; };
    for (const Case& c : cases) {
        Scoped target = c.target_holds ? Scoped(tk::Toplevel(tk::root())) : Scoped();
        Scoped source = c.source_holds ? Scoped(tk::Toplevel(tk::root())) : Scoped();
        // Taken before the move, which changes what both holders answer.
        const std::string target_path = target.path(), source_path = source.path();
        target = std::move(source);
        EXPECT_FALSE(exists(target_path)) << c.why;
        EXPECT_EQ(target.path(), source_path) << c.why;
        EXPECT_EQ(exists(source_path), c.source_holds) << c.why;
        EXPECT_TRUE(source.empty()) << c.why << ": the source gave its window up";
        {
            // Takes the window over and destroys it at the end of the block; in the case with an
            // empty source there is no window left and the path is empty.
            Scoped fresh(std::move(target));
            EXPECT_TRUE(target.empty()) << c.why;
        }
        EXPECT_FALSE(exists(source_path)) << c.why << ": destroyed once, by its last holder";
    }
}

} // namespace
