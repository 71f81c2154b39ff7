#include "tk/busy_cursor.hpp"

#include "tk/interpreter.hpp"
#include "tk/window_system.hpp"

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

} // namespace tk
