#include "tk/busy_cursor.hpp"

#include "tk/interpreter.hpp"
#include "tk/tcl_tk.hpp"
#include "tk/window_system.hpp"

#include <atomic>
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
constexpr int POLL_MS = 5;

void wake(ClientData) { }

} // namespace

void run_while_busy(const Widget& window, const std::function<void()>& work)
{
    Widget top = window.empty() || !window.exists() ? Widget() : window.toplevel();
    BusyCursor busy(top);
    std::atomic<bool> done { false };
    std::jthread worker;
    try {
        worker = std::jthread([&work, &done] {
            work();
            done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        work(); // no thread to be had: the work runs here, the window waiting as before
        return;
    }
    while (!done.load(std::memory_order_acquire)) {
        // A timer of our own, so that the wait wakes up to look even when no event comes.
        Tcl_TimerToken timer = Tcl_CreateTimerHandler(POLL_MS, wake, nullptr);
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
        Tcl_DeleteTimerHandler(timer);
    }
}

} // namespace tk
