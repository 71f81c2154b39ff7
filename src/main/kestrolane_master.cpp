#include "main/kestrolane_master.hpp"

#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"

namespace kestrolane {
namespace {

constexpr const char* WINDOW_BG = "#0f172a";
constexpr const char* PANEL_BG = "#1e293b";
constexpr const char* TEXT_FG = "#f8fafc";

} // namespace

KestrolaneMaster::KestrolaneMaster(const tk::Toplevel& root)
    : m_root(root)
    , m_notice("महत्वपूर्ण चेतावनी", tk::TextStyle { .size = 12, .bold = true, .colour = "#fbbf24", .background = PANEL_BG })
{
    m_root.title("Kestrolane - Technology Edition (v2.0.0)");
    m_root.configure({ { "-bg", WINDOW_BG } });
    m_root.geometry("1366x768+0+0");
    m_root.protocol("WM_DELETE_WINDOW", [this] { confirm_exit(); });

    tk::Label notice(m_root, { { "-image", m_notice.photo().name() }, { "-bg", PANEL_BG }, { "-pady", 6 } });
    notice.pack({ { "-side", "top" }, { "-fill", "x" } });

    tk::Frame top_bar(m_root, { { "-bg", PANEL_BG } });
    top_bar.pack({ { "-side", "top" }, { "-fill", "x" } });
    tk::Label queue(top_bar, { { "-text", "🗂️ PRINT QUEUE: 0/5" }, { "-bg", PANEL_BG }, { "-fg", TEXT_FG },
        { "-font", tk::font("Segoe UI", 12, "bold") } });
    queue.pack({ { "-side", "left" }, { "-padx", 12 }, { "-pady", 8 } });
    tk::Button exit(top_bar, { { "-text", "⏻ Exit" }, { "-bg", "#dc2626" }, { "-fg", "white" }, { "-relief", "flat" },
        { "-font", tk::font("Segoe UI", 11, "bold") }, { "-command", [this] { confirm_exit(); } } });
    exit.pack({ { "-side", "right" }, { "-padx", 12 }, { "-pady", 6 } });

    tk::Frame sidebar(m_root, { { "-bg", PANEL_BG }, { "-width", 260 } });
    sidebar.pack({ { "-side", "left" }, { "-fill", "y" } });
    for (const char* text : { "🪪 A Card Print", "🖨️ OPEN MULTI-CARD" }) {
        tk::Button button(sidebar, { { "-text", text }, { "-bg", "#334155" }, { "-fg", TEXT_FG }, { "-relief", "flat" },
            { "-anchor", "w" }, { "-font", tk::font("Segoe UI", 12) }, { "-padx", 14 }, { "-pady", 8 } });
        button.pack({ { "-fill", "x" }, { "-padx", 10 }, { "-pady", 5 } });
    }
}

void KestrolaneMaster::confirm_exit()
{
    if (tk::dialogs().ask_yes_no("System Shutdown", "Completely close the application?", m_root))
        m_root.destroy();
}

} // namespace kestrolane
