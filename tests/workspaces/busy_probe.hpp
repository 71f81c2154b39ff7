#pragma once
// Looks at a window every 20 ms while the test runs a slow step in it: each look that finds the window
// held busy sends it an event, which its binding counts. A window frozen on its event thread is never
// looked at while busy; one that keeps its event loop running answers each event.
#include "tk/callbacks.hpp"
#include "tk/interpreter.hpp"
#include "tk/widget.hpp"

#include <functional>
#include <string>
#include <vector>

namespace workspace_testing {

class BusyProbe {
public:
    explicit BusyProbe(const tk::Widget& window)
        : m_window(window)
        , m_top(window.toplevel().path())
    {
        m_window.bind("<<BusyProbe>>", tk::Command([this] { ++m_answered; }));
        m_look = [this] {
            if (busy()) {
                tk::call({ "event", "generate", m_window.path(), "<<BusyProbe>>" });
                ++m_sent;
            }
            if (m_sent < 3)
                m_timers.push_back(m_window.after(20, tk::Command(m_look)));
        };
        m_timers.push_back(m_window.after(20, tk::Command(m_look)));
    }
    ~BusyProbe()
    {
        m_timers.clear();
        if (m_window.exists())
            m_window.unbind("<<BusyProbe>>");
    }
    BusyProbe(const BusyProbe&) = delete;
    BusyProbe& operator=(const BusyProbe&) = delete;

    bool busy() const { return tk::call_text({ "tk", "busy", "status", m_top }) == "1"; }
    // Events sent while the window was held busy, and those its binding answered.
    int sent() const { return m_sent; }
    int answered() const { return m_answered; }

private:
    tk::Widget m_window;
    std::string m_top;
    int m_sent = 0;
    int m_answered = 0;
    std::function<void()> m_look;
    std::vector<tk::Timer> m_timers;
};

} // namespace workspace_testing
