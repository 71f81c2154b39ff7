// Every control of every tool can be seen and clicked in the real main window on the small screens
// counters use: 1366 × 768 and 1280 × 720. tests/support/test-services starts a display of each
// size; the main window is opened on each as a toplevel of that screen (-screen; on Windows, the
// screen the test program was started on), so it takes the size it takes there and every window it
// opens lands on the same screen. A control
// that is packed but got no room, or that sits past the edge of a frame, of its window or of the
// screen, fails; one inside a scrolling column is scrolled into view first, as the operator would.
// Each tool and window leaves a screenshot per screen.
#include "reach_screens.hpp"
#include "test_system.hpp"
#include "tk_harness.hpp"

#include "imaging/codec.hpp"
#include "main/config_store.hpp"
#include "main/important_warning_popup.hpp"
#include "main/kestrolane_master.hpp"
#include "main/main_window_layout.hpp"
#include "manual_crop_studio/next_step_dialog.hpp"
#include "manual_crop_studio/password_dialog.hpp"
#include "manual_crop_studio/photo_enhancer_window.hpp"
#include "passport_module/passport_layout.hpp"
#include "photo_enhancer/face_enhancer_studio.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/photo_4x6_print_studio.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "util/path_text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

using namespace testing_support;
using kestrolane::KestrolaneMaster;

namespace {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool contains(const Rect& other) const
    {
        return other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom;
    }
    Rect intersect(const Rect& other) const
    {
        return { std::max(left, other.left), std::max(top, other.top), std::min(right, other.right), std::min(bottom, other.bottom) };
    }
};

Rect rect_of(const tk::Widget& widget)
{
    int x = widget.root_x(), y = widget.root_y();
    return { x, y, x + widget.width(), y + widget.height() };
}

bool is_control(const std::string& widget_class)
{
    static const std::set<std::string> CONTROLS = { "Button", "Checkbutton", "Radiobutton", "Entry", "Spinbox", "Scale", "Scrollbar",
        "Listbox", "TButton", "TCheckbutton", "TRadiobutton", "TEntry", "TCombobox", "TSpinbox", "TScale", "TScrollbar" };
    return CONTROLS.contains(widget_class);
}

std::string describe(const tk::Widget& widget)
{
    std::string text;
    try {
        text = widget.cget("-text");
    } catch (const tk::Error&) {
    }
    return widget.widget_class() + " " + widget.path() + (text.empty() ? "" : " \"" + text + "\"");
}

// The ancestors of `widget` below `top`, nearest first.
std::vector<tk::Widget> ancestors(const tk::Widget& widget, const tk::Widget& top)
{
    std::vector<tk::Widget> chain;
    std::string path = widget.path();
    while (path != top.path()) {
        std::size_t dot = path.rfind('.');
        path = dot == 0 ? "." : path.substr(0, dot);
        if (path.size() < top.path().size())
            break;
        chain.emplace_back(path);
    }
    return chain;
}

// Whether the widget and every ancestor below `top` are given a place by a geometry manager: a
// control its tool hides on purpose (pack forget) is not asked to be reachable.
bool placed(const tk::Widget& widget, const std::vector<tk::Widget>& chain, const tk::Widget& top)
{
    auto managed = [](const tk::Widget& w) { return !tk::call_text({ "winfo", "manager", w.path() }).empty(); };
    if (!managed(widget))
        return false;
    for (const tk::Widget& ancestor : chain)
        if (ancestor.path() != top.path() && !managed(ancestor))
            return false;
    return true;
}

// Where the widget can be seen: the intersection of its ancestors' areas and `bounds`.
Rect visible_area(const std::vector<tk::Widget>& chain, Rect bounds)
{
    for (const tk::Widget& ancestor : chain)
        bounds = bounds.intersect(rect_of(ancestor));
    return bounds;
}

// Moves every scroll bar that scrolls the column holding the widget so that the widget's top comes
// into view, as the operator would: the scroll bar's own command with "moveto".
void scroll_into_view(const tk::Widget& widget, const std::vector<tk::Widget>& chain)
{
    // chain[i] is the column that holds a scroll bar, chain[i - 1] its view, chain[i - 2] the
    // scrolled content inside the view.
    for (std::size_t i = 2; i < chain.size(); ++i) {
        tk::Widget scrollbar;
        for (const tk::Widget& child : chain[i].children())
            if (child.widget_class() == "Scrollbar" && child.is_mapped())
                scrollbar = child;
        const tk::Widget& content = chain[i - 2];
        if (scrollbar.empty() || content.height() <= 0)
            continue;
        double fraction = std::max(0.0, (widget.root_y() - content.root_y() - 4.0) / content.height());
        // The scroll bar's command is a command prefix: its words, then "moveto" and the fraction.
        tk::Words command;
        for (const std::string& word : tk::split_list(tk::Word(scrollbar.cget("-command")).object()))
            command.emplace_back(word);
        command.emplace_back("moveto");
        command.emplace_back(fraction);
        tk::call(command);
        tk::update();
    }
}

// Every control under `top` that is placed but cannot be reached within `bounds`.
std::vector<std::string> unreachable_controls(const tk::Widget& top, Rect bounds)
{
    tk::update();
    std::vector<std::string> lost;
    for (const tk::Widget& widget : descendants(top)) {
        if (!is_control(widget.widget_class()))
            continue;
        std::vector<tk::Widget> chain = ancestors(widget, top);
        if (!placed(widget, chain, top))
            continue;
        // A control squeezed well below the height it asks for is cut off by its own frame, however far inside
        // it sits; the fixed bars that trim their buttons by a few pixels on purpose stay readable.
        const int wanted = std::stoi(tk::call_text({ "winfo", "reqheight", widget.path() }));
        auto reachable = [&] {
            return widget.is_viewable() && widget.width() > 1 && widget.height() * 3 >= wanted * 2 && visible_area(chain, bounds).contains(rect_of(widget));
        };
        if (!reachable())
            scroll_into_view(widget, chain);
        if (!reachable()) {
            Rect r = rect_of(widget), v = visible_area(chain, bounds);
            std::ostringstream out;
            out << describe(widget) << " (" << widget.height() << " of " << wanted << " px high) at " << r.left << "," << r.top << "-" << r.right << "," << r.bottom << " visible " << v.left << ","
                << v.top << "-" << v.right << "," << v.bottom << (widget.is_viewable() ? "" : " (not shown)");
            lost.push_back(out.str());
        }
    }
    return lost;
}

// Classic buttons under `top` whose colours change under the mouse, but for those in `exempt`.
std::vector<std::string> buttons_that_change_under_the_mouse(const tk::Widget& top, const std::vector<tk::Widget>& exempt)
{
    std::vector<std::string> changing;
    for (const tk::Widget& widget : descendants(top)) {
        std::string cls = widget.widget_class();
        if (cls != "Button" && cls != "Checkbutton" && cls != "Radiobutton")
            continue;
        bool skip = std::any_of(exempt.begin(), exempt.end(), [&](const tk::Widget& w) {
            return widget.path() == w.path() || widget.path().starts_with(w.path() + ".");
        });
        if (skip)
            continue;
        if (widget.cget("-activebackground") != widget.cget("-bg") || widget.cget("-activeforeground") != widget.cget("-fg"))
            changing.push_back(describe(widget));
    }
    return changing;
}

imaging::Image card(std::uint8_t shade, int width = 1011, int height = 638)
{
    imaging::Image image(width, height, imaging::Mode::RGB);
    std::fill(image.data(), image.data() + image.byte_size(), shade);
    return image;
}

class MainWindowReach : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (const char* before = std::getenv("APPDATA"))
            m_appdata_before = before;
        m_appdata = make_private_folder(std::filesystem::temp_directory_path(), "kl-reach-");
        set_environment("APPDATA", util::utf8_of(m_appdata));
        ASSERT_TRUE(kestrolane::prepare_config_store().ok());
    }
    void TearDown() override
    {
        TkTest::TearDown();
        set_environment("APPDATA", m_appdata_before);
        std::error_code ignored;
        std::filesystem::remove_all(m_appdata, ignored);
    }

    // The main window as it opens on `screen`.
    void open_main_window(const Screen& screen)
    {
        if (screen.display) {
            ASSERT_FALSE(screen.display->empty()) << "no display for " << screen.name << ": start the displays with tests/support/test-services";
            m_top = tk::Toplevel(host(), { { "-screen", *screen.display } });
        } else {
            m_top = tk::Toplevel(host());
        }
        ASSERT_EQ(m_top.screen_width(), screen.width) << screen.name;
        ASSERT_EQ(m_top.screen_height(), screen.height) << screen.name;
        m_master = tk::open_window<KestrolaneMaster>(m_top, "https://127.0.0.1:1/none");
        ASSERT_NE(m_master, nullptr);
        pump();
        tk::update();
        kestrolane::WindowGeometry g = kestrolane::main_window_geometry(screen.width, screen.height);
        // The window's minimum size wins over a smaller share of the screen.
        ASSERT_EQ(m_top.width(), std::max(g.width, kestrolane::MAIN_WINDOW_MIN_WIDTH));
        ASSERT_EQ(m_top.height(), std::max(g.height, kestrolane::MAIN_WINDOW_MIN_HEIGHT));
        // Where the window was placed, and its asked-for size: a title bar the window manager adds
        // (Windows') pushes the inside down by its own height, which a 720-high screen cannot also
        // hold under the minimum height; how that shows is the window manager's affair, and the
        // controls are checked on what the screen shows.
        int frame_left = 0, frame_top = 0;
        ASSERT_EQ(std::sscanf(tk::call_text({ "wm", "geometry", m_top.path() }).c_str(), "%*dx%*d+%d+%d", &frame_left, &frame_top), 2);
        Rect placed { frame_left, frame_top, frame_left + m_top.width(), frame_top + m_top.height() };
        ASSERT_TRUE((Rect { 0, 0, screen.width, screen.height }).contains(placed)) << "the main window stays on the screen";
        m_screen = { 0, 0, screen.width, screen.height };
        m_bounds = rect_of(m_top).intersect(m_screen);
    }
    void expect_all_reachable(const tk::Widget& top, const std::string& what)
    {
        std::vector<std::string> lost = unreachable_controls(top, m_bounds);
        std::string list;
        for (const std::string& line : lost)
            list += "\n  " + line;
        EXPECT_TRUE(lost.empty()) << what << ":" << list;
    }
    // The sidebar's buttons take their hover colours on purpose.
    std::vector<tk::Widget> chosen_color_buttons() const
    {
        tk::Widget sidebar_button = find_by_text(m_top, "🪪 A Card Print");
        return { tk::Widget(tk::call_text({ "winfo", "parent", sidebar_button.path() })) };
    }

    std::filesystem::path m_appdata;
    std::optional<std::string> m_appdata_before;
    tk::Toplevel m_top;
    KestrolaneMaster* m_master = nullptr;
    Rect m_screen, m_bounds;
};

struct Tool {
    const char* sidebar_text;
    const char* name;
};
constexpr Tool WORKSPACE_TOOLS[] = {
    { "🪪 A Card Print", "aadhaar" },
    { "👦 Child A Print", "child_aadhaar" },
    { "🪪 MahaID Print", "mahaid" },
    { "💳 PAN Print", "pan" },
    { "🗳️ Voter Print", "voter" },
    { "🏥 Ayushman Card", "ayushman" },
    { "🏥 ABHA Card", "abha" },
    { "📷 Passport Photo", "passport" },
};

TEST_F(MainWindowReach, EveryControlOfEveryWorkspaceIsReachableOnSmallScreens)
{
    for (const Screen& screen : reach_screens()) {
        open_main_window(screen);
        if (HasFatalFailure())
            return;
        expect_all_reachable(m_top, std::string("dashboard on ") + screen.name);
        save_screenshot(m_top, std::string("reach_") + screen.name + "_dashboard");
        for (const Tool& tool : WORKSPACE_TOOLS) {
            press(m_top, tool.sidebar_text);
            pump();
            std::string what = std::string(tool.name) + " on " + screen.name;
            ASSERT_FALSE(m_master->workspace().children().empty()) << what;
            if (std::string(tool.name) == "passport") {
                // The custom-size panel shows once the custom layout is picked.
                tk::Widget layouts;
                for (const tk::Widget& widget : descendants(m_top))
                    if (widget.widget_class() == "TCombobox" && layouts.empty())
                        layouts = widget;
                ASSERT_FALSE(layouts.empty());
                auto custom = std::find_if(kestrolane::PASSPORT_LAYOUTS.begin(), kestrolane::PASSPORT_LAYOUTS.end(),
                    [](const char* layout) { return std::string(layout).find(kestrolane::CUSTOM_LAYOUT_MARK) != std::string::npos; });
                layouts.call({ "current", static_cast<int>(custom - kestrolane::PASSPORT_LAYOUTS.begin()) });
                tk::call({ "event", "generate", layouts.path(), "<<ComboboxSelected>>" });
                pump();
            }
            expect_all_reachable(m_top, what);
            EXPECT_EQ(buttons_that_change_under_the_mouse(m_top, chosen_color_buttons()), std::vector<std::string> {}) << what;
            save_screenshot(m_top, std::string("reach_") + screen.name + "_" + tool.name);
        }
        m_top.destroy();
        pump();
    }
}

kestrolane::PrintQueue one_pair()
{
    kestrolane::PrintQueue cards;
    cards.push_back({ card(230), card(200) });
    return cards;
}

tk::Toplevel titled(const char* title)
{
    for (const tk::Widget& widget : descendants(tk::root()))
        if (widget.widget_class() == "Toplevel" && tk::call_text({ "wm", "title", widget.path() }) == title)
            return widget.as<tk::Toplevel>();
    return tk::Toplevel();
}

// What a window's opener is given: the main window on one screen, and the two tool windows that
// other windows open over, each opened at its first use as the operator opens it.
struct Opening {
    Opening(tk::Toplevel& top, KestrolaneMaster& master, ScriptedDialogs& dialogs, std::string screen, std::filesystem::path scan)
        : top(top), master(master), dialogs(dialogs), screen(std::move(screen)), scan(std::move(scan))
    {
    }
    tk::Toplevel& top;
    KestrolaneMaster& master;
    ScriptedDialogs& dialogs;
    std::string screen;
    std::filesystem::path scan; // a picture with a long name, as downloads keep them
    kestrolane::TermsOwner terms;
    tk::Toplevel crop_studio, doc_resizer;

    const tk::Toplevel& manual_crop() { return tool(crop_studio, "✂ Manual Crop", "Kestrolane — Manual Cropping", "📂 Upload Document"); }
    const tk::Toplevel& document_resizer() { return tool(doc_resizer, "📄 Doc Resizer", "Kestrolane - Document Resizer", "▣\nOPEN"); }

private:
    // The tool behind the sidebar's button, opened once, with the scan loaded through its open button.
    const tk::Toplevel& tool(tk::Toplevel& window, const char* sidebar_text, const char* title, const char* open_text)
    {
        if (window.empty()) {
            press(top, sidebar_text);
            pump_for(200);
            window = titled(title);
            if (window.empty())
                return window;
            dialogs.answer_file(scan.string());
            press(window, open_text);
            pump_for(200);
        }
        return window;
    }
};

// A window the main window or a tool opens: the window, or nothing when this build does not open it
// (the manual crop studio's dialogs, each over the studio as it opens them). An empty window fails.
struct OpenedWindow {
    const char* name;
    std::function<std::optional<tk::Toplevel>(Opening&)> open;
};

const OpenedWindow OPENED_WINDOWS[] = {
    // The warning that greets every start, over the main window.
    { "important_warning",
        [](Opening& o) -> std::optional<tk::Toplevel> {
            auto* warning = tk::open_window<kestrolane::ImportantWarningPopup>(o.top, o.terms);
            EXPECT_NE(warning, nullptr);
            if (!warning)
                return tk::Toplevel();
            pump();
            save_screen_screenshot(warning->window(), std::string("reach_") + o.screen + "_warning_over_main_window");
            return warning->window();
        } },
    { "a4_single",
        [](Opening& o) -> std::optional<tk::Toplevel> {
            auto* single = tk::open_window<kestrolane::A4PrintPreviewStudio>(o.top, kestrolane::SheetMode::Single, one_pair(), "national_id");
            EXPECT_NE(single, nullptr);
            pump();
            return single ? single->window() : tk::Toplevel();
        } },
    { "photo_4x6",
        [](Opening& o) -> std::optional<tk::Toplevel> {
            auto* photo = tk::open_window<kestrolane::Photo4x6PrintStudio>(o.top, one_pair(), "national_id");
            EXPECT_NE(photo, nullptr);
            pump();
            return photo ? photo->window() : tk::Toplevel();
        } },
    { "a4_multi",
        [](Opening& o) -> std::optional<tk::Toplevel> {
            o.master.shared_print_queue().push_back({ card(230), card(200) });
            press(o.top, "🖨️ OPEN MULTI-CARD");
            pump();
            return titled("Kestrolane - Multi-Card Quick Print");
        } },
    { "face_enhancer",
        [](Opening& o) -> std::optional<tk::Toplevel> {
            auto enhancer = kestrolane::FaceEnhancerStudio::open(o.top, card(150, 240, 300), { 240, 300 },
                [](imaging::Image) { return util::Status {}; });
            EXPECT_TRUE(enhancer.ok()) << enhancer.message();
            if (!enhancer.ok())
                return tk::Toplevel();
            pump();
            return (*enhancer)->window();
        } },
    { "printer_settings",
        [](Opening& o) -> std::optional<tk::Toplevel> {
            press(o.top, "⚙️ Printer Settings");
            pump();
            return titled("Global Printer Settings");
        } },
    { "manual_crop_password",
        [](Opening& o) -> std::optional<tk::Toplevel> {
            if (o.manual_crop().empty())
                return tk::Toplevel();
            auto* prompt = tk::open_window<manual_crop::PasswordDialog>(o.manual_crop(), o.scan.string(), [](std::optional<std::string>) {});
            if (!prompt)
                return std::nullopt;
            pump();
            return prompt->window();
        } },
    { "manual_crop_next_step",
        [](Opening& o) -> std::optional<tk::Toplevel> {
            if (o.manual_crop().empty())
                return tk::Toplevel();
            auto* next = tk::open_window<manual_crop::NextStepDialog>(o.manual_crop(), manual_crop::CropMode::Front, [](manual_crop::NextStep) {});
            if (!next)
                return std::nullopt;
            pump();
            return next->window();
        } },
    { "manual_crop_enhancer",
        [](Opening& o) -> std::optional<tk::Toplevel> {
            if (o.manual_crop().empty())
                return tk::Toplevel();
            auto* enhancer = tk::open_window<manual_crop::PhotoEnhancer>(o.manual_crop(), card(150, 300, 380), [](imaging::Image) {});
            if (!enhancer)
                return std::nullopt;
            pump_for(200);
            return enhancer->window();
        } },
    { "manual_crop", [](Opening& o) -> std::optional<tk::Toplevel> { return o.manual_crop(); } },
    { "photo_signature",
        [](Opening& o) -> std::optional<tk::Toplevel> {
            const tk::Toplevel& resizer = o.document_resizer();
            if (resizer.empty())
                return tk::Toplevel();
            press(resizer, "PHOTO/SIGN\nCROP");
            pump_for(200);
            return titled("Kestrolane - Photo / Signature Resize");
        } },
    { "doc_resizer", [](Opening& o) -> std::optional<tk::Toplevel> { return o.document_resizer(); } },
};

TEST_F(MainWindowReach, TheWindowsItOpensShowEveryControlOnSmallScreens)
{
    for (const Screen& screen : reach_screens()) {
        open_main_window(screen);
        if (HasFatalFailure())
            return;
        // Downloads keep long names: the name shown must not push the tool's buttons off the screen.
        Opening opening(m_top, *m_master, dialogs(), screen.name,
            m_appdata / (std::string("आधार कार्ड scan of the applicant downloaded from the portal on ")
                + "12 March 2024 final copy (1) (2) " + std::string(60, 'x') + ".png"));
        imaging::Image page(640, 400, imaging::Mode::RGB);
        ASSERT_TRUE(imaging::save_png(page, opening.scan.string()).ok());

        for (const OpenedWindow& opened : OPENED_WINDOWS) {
            const std::string what = std::string(opened.name) + " on " + screen.name;
            SCOPED_TRACE(what);
            std::optional<tk::Toplevel> win = opened.open(opening);
            if (!win)
                continue;
            ASSERT_FALSE(win->empty()) << what;
            tk::update();
            std::vector<std::string> lost = unreachable_controls(*win, rect_of(*win).intersect(m_screen));
            EXPECT_EQ(lost, std::vector<std::string> {}) << what;
            // The resizer's unit buttons are restyled when chosen but keep the colour they were made in
            // while pressed: that one change is designed.
            std::vector<tk::Widget> designed_to_change;
            if (std::string_view(opened.name) == "photo_signature")
                designed_to_change = { find_by_text(*win, "MM"), find_by_text(*win, "CM") };
            EXPECT_EQ(buttons_that_change_under_the_mouse(*win, designed_to_change), std::vector<std::string> {}) << what;
            save_screenshot(*win, std::string("reach_") + screen.name + "_window_" + opened.name);
            win->destroy();
            pump();
        }

        m_top.destroy();
        pump();
    }
}

} // namespace
