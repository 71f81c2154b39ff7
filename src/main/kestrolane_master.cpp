/*
 * Builds the main window while it is hidden, then shows it and keeps its clock and notice moving.
 * The constructor sets the order: setup_master_ui() creates the widgets, the first clock and
 * marquee steps use them, and only then is the window revealed and the version check scheduled.
 * Both animations are timer chains in which a step schedules its successor on the Tk event loop.
 * The sidebar comes from two constant tables whose entries name member functions, so a click runs
 * the matching operation on this object. Those operations and the dashboard share m_workspace,
 * which is created last in the layout.
 */
#include "main/kestrolane_master.hpp"

#include "main/app_info.hpp"
#include "main/legal_notice.hpp"
#include "main/main_window_layout.hpp"
#include "main/resources.hpp"
#include "main/shell_look.hpp"
#include "main/update_banner.hpp"
#include "main/version_check.hpp"
#include "platform/local_time.hpp"
#include "tk/interpreter.hpp"
#include "tk/shaped_text.hpp"

#include <cstdlib>
#include <ctime>

namespace kestrolane {
namespace {

using namespace shell_look;
// The middle of the 35 px strip; the image is anchored at its left edge's centre, so this is its
// vertical centre.
constexpr int NOTICE_Y = 17;
// Together with the step of 2 px this gives at most 100 px a second; late timers make it slower,
// never faster.
constexpr int MARQUEE_STEP_MS = 20;
constexpr int MARQUEE_STEP_PX = 2;
constexpr int CLOCK_STEP_MS = 1000;

// One sidebar row. The command is a pointer to member, which needs no object, so the tables can be
// constexpr; setup_master_ui() binds it to this.
struct SidebarButton {
    const char* text;
    const char* default_color;
    const char* hover_color;
    void (KestrolaneMaster::*command)();
};

// The buttons are packed in table order, so moving a row moves its button.
constexpr SidebarButton DOCUMENT_MODULES[] = {
    { "🪪 A Card Print", "#2563eb", "#3b82f6", &KestrolaneMaster::load_aadhaar_module },
    { "👦 Child A Print", "#0284c7", "#0ea5e9", &KestrolaneMaster::load_bal_aadhaar_module },
    { "🪪 MahaID Print", "#0ea5e9", "#38bdf8", &KestrolaneMaster::load_mahaid_module },
    { "💳 PAN Print", "#f97316", "#fb923c", &KestrolaneMaster::load_pancard_module },
    { "🗳️ Voter Print", "#8b5cf6", "#a855f7", &KestrolaneMaster::load_voter_module },
    { "🏥 Ayushman Card", "#be185d", "#e11d48", &KestrolaneMaster::load_ayushman_module },
    { "🏥 ABHA Card", "#059669", "#10b981", &KestrolaneMaster::load_abha_module },
    { "📷 Passport Photo", "#d946ef", "#f472b6", &KestrolaneMaster::load_passport_module },
    { "✂ Manual Crop", "#0f766e", "#14b8a6", &KestrolaneMaster::load_manual_crop_module },
    { "📄 Doc Resizer", "#2563eb", "#3b82f6", &KestrolaneMaster::load_doc_resize_module },
};

constexpr SidebarButton PRODUCTION_ENGINE[] = {
    { "🖨️ OPEN MULTI-CARD", "#16a34a", "#22c55e", &KestrolaneMaster::open_global_print_studio },
    { "🗑️ Flush Memory", "#be123c", "#e11d48", &KestrolaneMaster::clear_global_queue },
    { "⚙️ Printer Settings", "#475569", "#64748b", &KestrolaneMaster::open_settings_panel },
};

// The pressed colour shows only while the button is held down: on X11 a button takes its active
// colours as soon as the mouse is over it, and these buttons do not change under the mouse.
tk::Button top_bar_button(const tk::Widget& parent, const char* text, const char* bg, const char* pressed, tk::Command command)
{
    tk::Button button = tk::flat_button(parent, text, bg, TOP_BAR_BUTTON, std::move(command));
    // Copies for the handlers, which run long after this function has returned.
    std::string held(pressed), idle(bg);
    button.bind("<ButtonPress-1>", [button, held] { button.configure({ { "-activebackground", held } }); });
    // Leaving counts as well as releasing, so dragging the mouse off a held button brings the idle
    // colour back at once.
    for (const char* sequence : { "<ButtonRelease-1>", "<Leave>" })
        button.bind(sequence, [button, idle] { button.configure({ { "-activebackground", idle } }); });
    return button;
}

} // namespace

// The default terminate_process uses std::_Exit, which runs no destructors of static objects and
// no atexit handlers.
KestrolaneMaster::KestrolaneMaster(const tk::Toplevel& root, std::string api_url, WorkspaceTools tools)
    : terminate_process([](int code) { std::_Exit(code); })
    , m_root(root)
    , m_api_url(std::move(api_url))
    , m_tools(std::move(tools))
{
    // Hidden until the layout is finished, so the operator does not see the window being
    // assembled.
    m_root.withdraw();
    apply_app_icon(m_root);
    m_root.title(std::string("Kestrolane - Technology Edition (v") + APP_VERSION + ")");
    m_root.configure({ { "-bg", WINDOW } });
    m_root.resizable(true, true);
    m_root.minsize(MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT);
    WindowGeometry g = main_window_geometry(m_root.screen_width(), m_root.screen_height());
    m_root.geometry(std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.left) + "+" + std::to_string(g.top));

    setup_master_ui();
    // The window manager's close button takes the same route as the Exit button, including its
    // confirmation question.
    tk::guarded([this] { m_root.protocol("WM_DELETE_WINDOW", [this] { system_shutdown(); }); });
    // Needs the clock label from setup_master_ui(). Running before deiconify() means the
    // "00:00:00" placeholder is replaced before the window shows.
    update_clock();
    run_marquee();
    tk::update_idletasks();
    m_root.deiconify();
    // Once, shortly after the window is shown; its banner goes into the dashboard if it is still there.
    schedule_version_check(m_root, m_api_url, [this](const UpdateOffer& offer) { show_update_banner(m_update_banner_frame, offer); });
}

// The order of the pack calls is the layout: each widget takes its side of the space still left.
// The strip, top bar and separator claim the full width first, the sidebar then takes the left
// edge below them, and the workspace expands into the rest.
void KestrolaneMaster::setup_master_ui()
{
    m_marquee_canvas = tk::Canvas(m_root, { { "-bg", NOTICE }, { "-height", 35 }, { "-highlightthickness", 0 } });
    m_marquee_canvas.pack({ { "-side", "top" }, { "-fill", "x" } });
    // Tk cannot shape Devanagari, so the notice is drawn by the text shaper and scrolls as one image.
    std::string notice = std::string(LEGAL_NOTICE) + LEGAL_NOTICE + LEGAL_NOTICE;
    // The image is held in a member because the canvas item refers to it by name and needs it for
    // as long as the notice scrolls.
    m_notice_image.put(tk::render_text(notice, tk::TextStyle { .size = 10, .bold = true, .colour = NOTICE_TEXT, .background = NOTICE }));
    // Anchored by its left edge at the screen width, the notice starts beyond the right edge and
    // scrolls in.
    m_text_id = m_marquee_canvas.create_image(m_root.screen_width(), NOTICE_Y, { { "-image", m_notice_image.name() }, { "-anchor", "w" } });

    tk::Frame top_bar(m_root, { { "-bg", PANEL }, { "-height", 55 }, { "-bd", 0 } });
    top_bar.pack({ { "-side", "top" }, { "-fill", "x" } });
    // Without this the bar would shrink to fit its children and ignore the height of 55; the
    // sidebar does the same for its width of 250.
    top_bar.pack_propagate(false);
    tk::Frame separator(m_root, { { "-bg", SEPARATOR }, { "-height", 2 } });
    separator.pack({ { "-fill", "x" } });

    tk::Label product(top_bar, { { "-text", "Kestrolane" }, { "-fg", PRODUCT }, { "-bg", PANEL }, { "-font", tk::font(PRODUCT_FONT) } });
    product.pack({ { "-side", "left" }, { "-padx", tk::Word({ 25, 5 }) } });

    tk::Frame actions(top_bar, { { "-bg", PANEL } });
    actions.pack({ { "-side", "right" }, { "-padx", tk::Word({ 5, 18 }) } });
    top_bar_button(actions, "🔄 Refresh", REFRESH, REFRESH_PRESSED, [this] { app_refresh(); })
        .pack({ { "-side", "left" }, { "-padx", tk::Word({ 0, 8 }) } });
    // The queue starts empty; update_queue_ui() rewrites this text later from the real size.
    m_queue_status_lbl = tk::Label(actions, { { "-text", "🗂️ PRINT QUEUE: " + queue_fill_text(0) }, { "-fg", QUEUE_COUNTER }, { "-bg", PANEL },
        { "-font", tk::font(STRONG_FONT) } });
    m_queue_status_lbl.pack({ { "-side", "left" }, { "-padx", tk::Word({ 0, 12 }) } });
    m_clock_lbl = tk::Label(actions, { { "-text", "00:00:00" }, { "-fg", CLOCK }, { "-bg", PANEL }, { "-font", tk::font(STRONG_FONT) } });
    m_clock_lbl.pack({ { "-side", "left" }, { "-padx", tk::Word({ 0, 12 }) } });
    top_bar_button(actions, "⏻ Exit", EXIT, EXIT_PRESSED, [this] { system_shutdown(); }).pack({ { "-side", "left" } });

    tk::Frame sidebar(m_root, { { "-bg", PANEL }, { "-width", 250 } });
    sidebar.pack({ { "-side", "left" }, { "-fill", "y" } });
    sidebar.pack_propagate(false);
    auto heading = [&](const char* text, tk::Word pady) {
        tk::Label(sidebar, { { "-text", text }, { "-fg", SIDEBAR_HEADING }, { "-bg", PANEL }, { "-font", tk::font(BUTTON_FONT) } })
            .pack({ { "-anchor", "w" }, { "-padx", 15 }, { "-pady", pady } });
    };
    heading("DOCUMENT MODULES", tk::Word({ 5, 2 }));
    for (const SidebarButton& b : DOCUMENT_MODULES)
        create_hover_button(sidebar, b.text, b.default_color, b.hover_color, [this, command = b.command] { (this->*command)(); });
    heading("PRODUCTION ENGINE", tk::Word({ 10, 2 }));
    for (const SidebarButton& b : PRODUCTION_ENGINE)
        create_hover_button(sidebar, b.text, b.default_color, b.hover_color, [this, command = b.command] { (this->*command)(); });

    m_workspace = tk::Frame(m_root, { { "-bg", WINDOW } });
    m_workspace.pack({ { "-side", "top" }, { "-fill", "both" }, { "-expand", 1 } });
    // Must follow the creation of m_workspace, whose children it clears and replaces.
    show_welcome_dashboard();
}

// The handlers capture the button handle and the colours by value, because the parameters no
// longer exist when the mouse events arrive.
tk::Button KestrolaneMaster::create_hover_button(const tk::Widget& parent, const std::string& text, const std::string& default_color,
    const std::string& hover_color, tk::Command command)
{
    tk::Button button = tk::flat_button(parent, text, default_color, SIDEBAR_BUTTON, std::move(command));
    button.configure({ { "-activebackground", hover_color } });
    button.pack({ { "-fill", "x" }, { "-padx", 15 }, { "-pady", 2 } });
    // The pressed colour is the hover colour throughout: it is chosen, not the button's own.
    button.bind("<Enter>", [button, hover_color] { button.configure({ { "-bg", hover_color }, { "-activebackground", hover_color } }); });
    button.bind("<Leave>", [button, default_color, hover_color] {
        button.configure({ { "-bg", default_color }, { "-activebackground", hover_color } });
    });
    return button;
}

// Shifts the notice left and puts it back at the right once its right edge has passed x = 0. On a
// 1920 px screen the front of the text needs 960 steps, about 19 seconds, to cross. Each call
// schedules one successor, so starting it a second time would run two chains and double the speed.
void KestrolaneMaster::run_marquee()
{
    m_marquee_canvas.move(m_text_id, -MARQUEE_STEP_PX, 0);
    // An item without a bounding box skips the reset, but the chain goes on.
    if (auto box = m_marquee_canvas.bbox(m_text_id); box && box->right < 0)
        m_marquee_canvas.coords(m_text_id, { static_cast<double>(m_root.screen_width()), NOTICE_Y });
    m_marquee_canvas.after(MARQUEE_STEP_MS, [this] { run_marquee(); });
}

// Reads the system time afresh at each step, so delays of the timer do not add up in the displayed
// time. Like the marquee it reschedules itself and is started once.
void KestrolaneMaster::update_clock()
{
    std::time_t now = std::time(nullptr);
    std::tm local = platform::local_time(now);
    m_clock_lbl.configure({ { "-text", clock_text(local) } });
    m_clock_lbl.after(CLOCK_STEP_MS, [this] { update_clock(); });
}

} // namespace kestrolane
