// The welcome view of the workspace frame: heading, the strip for the update banner, compliance box.
#include "main/kestrolane_master.hpp"

#include "tk/interpreter.hpp"

namespace kestrolane {

void KestrolaneMaster::clear_workspace()
{
    for (const tk::Widget& child : m_workspace.children())
        child.destroy();
}

void KestrolaneMaster::show_welcome_dashboard()
{
    clear_workspace();
    tk::Frame dash_frame(m_workspace, { { "-bg", "#0f172a" } });
    dash_frame.pack({ { "-expand", 1 }, { "-fill", "both" }, { "-padx", 50 }, { "-pady", 20 } });

    tk::Label(dash_frame, { { "-text", "⚡ Kestrolane Production Engine" }, { "-fg", "#f8fafc" }, { "-bg", "#0f172a" },
                              { "-font", tk::font("Segoe UI", 26, "bold") } })
        .pack({ { "-pady", tk::Word({ 0, 5 }) } });

    m_update_banner_frame = tk::Frame(dash_frame, { { "-bg", "#0f172a" } });
    m_update_banner_frame.pack({ { "-fill", "x" } });

    tk::Frame trust_frame(dash_frame, { { "-bg", "#1e293b" }, { "-bd", 1 }, { "-relief", "solid" }, { "-padx", 20 }, { "-pady", 20 } });
    trust_frame.pack({ { "-pady", 30 } });
    tk::Label(trust_frame, { { "-text", "🛡️ COMPLIANCE VERIFIED" }, { "-font", tk::font("Segoe UI", 13, "bold") },
                               { "-fg", "#10b981" }, { "-bg", "#1e293b" } })
        .pack();
    tk::Label(trust_frame, { { "-text", "100% Native Architecture. Zero Alteration. Zero Data Logging." },
                               { "-font", tk::font("Segoe UI", 9) }, { "-fg", "#cbd5e1" }, { "-bg", "#1e293b" } })
        .pack({ { "-pady", 5 } });
}

} // namespace kestrolane
