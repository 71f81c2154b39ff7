#include "tk/busy_cursor.hpp"

#include "tk/interpreter.hpp"
#include "tk/tcl_tk.hpp"
#include "tk/window_system.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tk {

BusyCursor::BusyCursor(const Widget& window)
    : m_window(window)
{
    if (m_window.empty() || !m_window.exists())
        return;
    m_held = try_call({ "tk", "busy", "hold", m_window.path(), "-cursor", "watch" }).ok();
    if (!m_held)
        return;
    // Only idle work, never window events: a close box handled here would destroy the window under
    // the step that holds it.
    update_idletasks();
    window_system::flush_requests();
}

BusyCursor::~BusyCursor()
{
    if (m_held && m_window.exists())
        (void)try_call({ "tk", "busy", "forget", m_window.path() });
}

namespace {

// How often the waiting event loop looks whether the work is done: well below what an operator notices.
constexpr int POLL_MS = 2;
// Work that ends within this time is simply waited for: the busy cursor would only flicker.
constexpr std::chrono::milliseconds QUICK_WORK { 40 };

void wake(ClientData) { }

} // namespace

void run_while_busy(const Widget& window, const std::function<void()>& work)
{
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<bool> done { false };
    std::jthread worker;
    try {
        worker = std::jthread([&] {
            work();
            std::lock_guard held(lock);
            done.store(true, std::memory_order_release);
            finished.notify_one();
        });
    } catch (const std::system_error&) {
        work(); // no thread to be had: the work runs here, the window waiting as before
        return;
    }
    {
        std::unique_lock held(lock);
        if (finished.wait_for(held, QUICK_WORK, [&done] { return done.load(std::memory_order_acquire); }))
            return;
    }
    Widget top = window.empty() || !window.exists() ? Widget() : window.toplevel();
    BusyCursor busy(top);
    while (!done.load(std::memory_order_acquire)) {
        // A timer of our own, so that the wait wakes up to look even when no event comes.
        Tcl_TimerToken timer = Tcl_CreateTimerHandler(POLL_MS, wake, nullptr);
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
        Tcl_DeleteTimerHandler(timer);
    }
}

} // namespace tk
