// The welcome view of the workspace frame: heading, the strip for the update banner, compliance box.
#include "main/kestrolane_master.hpp"

#include "main/shell_look.hpp"
#include "tk/interpreter.hpp"

namespace kestrolane {

// Destroys what is packed inside the workspace but keeps the frame itself, so the next view can be
// built into the same m_workspace without repeating the window layout.
void KestrolaneMaster::clear_workspace()
{
    for (const tk::Widget& child : m_workspace.children())
        child.destroy();
}

// Safe to call repeatedly: the old view is cleared first, so a refresh replaces the dashboard
// instead of stacking a second one below it.
void KestrolaneMaster::show_welcome_dashboard()
{
    clear_workspace();
    tk::Frame dash_frame(m_workspace, { { "-bg", shell_look::WINDOW } });
    dash_frame.pack({ { "-expand", 1 }, { "-fill", "both" }, { "-padx", 50 }, { "-pady", 20 } });

    tk::Label(dash_frame, { { "-text", "⚡ Kestrolane Production Engine" }, { "-fg", shell_look::TITLE }, { "-bg", shell_look::WINDOW },
                              { "-font", tk::font(shell_look::DASHBOARD_TITLE_FONT) } })
        .pack({ { "-pady", tk::Word({ 0, 5 }) } });

    // This replaces the handle of the previous dashboard's strip, which clear_workspace() has just
    // destroyed. The version check callback reads the member when an offer arrives, so it gets the
    // strip of the latest dashboard.
    m_update_banner_frame = tk::Frame(dash_frame, { { "-bg", shell_look::WINDOW } });
    m_update_banner_frame.pack({ { "-fill", "x" } });

    tk::Frame trust_frame(dash_frame, { { "-bg", shell_look::PANEL }, { "-bd", 1 }, { "-relief", "solid" }, { "-padx", 20 }, { "-pady", 20 } });
    trust_frame.pack({ { "-pady", 30 } });
    tk::Label(trust_frame, { { "-text", "🛡️ COMPLIANCE VERIFIED" }, { "-font", tk::font(shell_look::COMPLIANCE_FONT) },
                               { "-fg", shell_look::COMPLIANCE }, { "-bg", shell_look::PANEL } })
        .pack();
    tk::Label(trust_frame, { { "-text", "100% Native Architecture. Zero Alteration. Zero Data Logging." },
                               { "-font", tk::font(shell_look::TEXT_FONT) }, { "-fg", shell_look::COMPLIANCE_TEXT }, { "-bg", shell_look::PANEL } })
        .pack({ { "-pady", 5 } });
}

} // namespace kestrolane
