/*
 * Builds the shared window of the print sheets and takes a finished page from the sheet to the
 * print engine. A sheet first calls open_sheet_window, then passes that window to
 * build_sheet_controls, which fills it and returns the widgets the sheet needs later. When print
 * is pressed, the sheet composes its page and calls hand_to_engine, which either shows the error
 * or starts the print. No state is held here: window, widgets and host belong to the caller.
 */
#include "print_studio/print_sheet_frame.hpp"

#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/look.hpp"

#include <algorithm>

namespace kestrolane {
namespace {

// The sheets' look, by role.
constexpr const char* WINDOW_BG = "#0f172a";
constexpr const char* PANEL_BG = "#1e293b";
constexpr const char* HEADING_FG = "#38bdf8";
constexpr const char* CAPTION_FG = "#facc15";
constexpr const char* PRINT_BG = "#10b981";
constexpr const char* QUALITY_BG = "#3b82f6";
constexpr const char* CLOSE_BG = "#be123c";
constexpr const char* PAPER_EDGE = "black";
constexpr const char* PAPER = "white";
constexpr const char* FAMILY = "Segoe UI";
constexpr tk::Font HEADING_FONT { FAMILY, 16, "bold" };
constexpr tk::Font CAPTION_FONT { FAMILY, 9, "bold" };
constexpr tk::FlatButtonLook PRINT_BUTTON { .foreground = "white", .font = { FAMILY, 12, "bold" }, .pady = 12 };
constexpr tk::FlatButtonLook QUALITY_BUTTON { .foreground = "white", .font = { FAMILY, 10, "bold" }, .pady = 8 };
constexpr tk::FlatButtonLook CLOSE_BUTTON { .foreground = "white", .font = CAPTION_FONT, .pady = 8 };
// Takes effect only because build_sheet_controls turns off pack propagation for the panel.
constexpr int PANEL_WIDTH = 250;

} // namespace

int sheet_window_height(int height, int screen_height)
{
    // A window taller than the screen would hide the buttons at the bottom of its panel (the 4x6
    // sheet is 750 px high, a 1280 x 720 screen is not): it is as high as the screen at most, and
    // its preview still fits.
    return std::min(height, screen_height);
}

// The height is limited before centring, so the position fits the window as it will really be: 750
// asked for on a 720-pixel screen is centred as 720.
tk::ScreenPoint sheet_window_position(int screen_width, int screen_height, int width, int height)
{
    return tk::centred_position(screen_width, screen_height, width, sheet_window_height(height, screen_height));
}

tk::Toplevel open_sheet_window(const tk::Widget& parent_root, const std::string& title, int width, int height)
{
    tk::Toplevel win(parent_root);
    // The window has to exist first, since the screen height is asked of it. The limited height
    // then serves both the geometry and the centring.
    height = sheet_window_height(height, win.screen_height());
    win.title(title);
    win.geometry(std::to_string(width) + "x" + std::to_string(height));
    win.configure({ { "-bg", WINDOW_BG } });
    // Input in the program's other windows is held back while the sheet has the grab.
    win.grab_set();
    // Lets Tk work through its pending layout tasks before the window is placed.
    tk::update_idletasks();
    // On a screen smaller than the window its title bar must stay within reach.
    win.centre_on_screen(width, height);
    return win;
}

// Packing order decides who gets the space: the panel claims the left edge first and the preview
// takes what remains. The close button is not returned, because its command is all it needs.
SheetControls build_sheet_controls(const tk::Toplevel& win, const SheetTexts& texts, int prev_w, int prev_h, tk::Command print,
    tk::Command quality, tk::Command close)
{
    tk::Frame ctrl_frame(win, { { "-bg", PANEL_BG }, { "-width", PANEL_WIDTH } });
    ctrl_frame.pack({ { "-side", "left" }, { "-fill", "y" } });
    // Without this the frame would shrink or grow to fit its children and ignore its -width.
    ctrl_frame.pack_propagate(false);

    // A pair of -pady values is the space above and below: here 20 and 5 pixels.
    tk::Label(ctrl_frame, { { "-text", texts.heading }, { "-font", tk::font(HEADING_FONT) }, { "-bg", PANEL_BG }, { "-fg", HEADING_FG } })
        .pack({ { "-pady", tk::Word({ 20, 5 }) } });
    tk::Label(ctrl_frame, { { "-text", texts.caption }, { "-font", tk::font(CAPTION_FONT) }, { "-bg", PANEL_BG }, { "-fg", CAPTION_FG } })
        .pack({ { "-pady", tk::Word({ 0, 30 }) } });

    SheetControls controls;
    controls.print_btn = tk::flat_button(ctrl_frame, PRINT_NOW_TEXT, PRINT_BG, PRINT_BUTTON, std::move(print));
    controls.print_btn.pack({ { "-fill", "x" }, { "-padx", 15 }, { "-pady", tk::Word({ 20, 10 }) } });

    controls.quality_btn = tk::flat_button(ctrl_frame, texts.quality, QUALITY_BG, QUALITY_BUTTON, std::move(quality));
    controls.quality_btn.pack({ { "-fill", "x" }, { "-padx", 15 }, { "-pady", tk::Word({ 0, 20 }) } });

    // Packed against the bottom edge, apart from the buttons stacked from the top, so spare height
    // falls between them.
    tk::flat_button(ctrl_frame, texts.close, CLOSE_BG, CLOSE_BUTTON, std::move(close))
        .pack({ { "-side", "bottom" }, { "-fill", "x" }, { "-padx", 15 }, { "-pady", 20 } });

    // The paper, centred in the preview area, with a 2-pixel black edge round it.
    tk::Frame preview_frame(win, { { "-bg", WINDOW_BG } });
    preview_frame.pack({ { "-side", "right" }, { "-fill", "both" }, { "-expand", 1 } });
    tk::Frame paper_shadow(preview_frame, { { "-bg", PAPER_EDGE }, { "-padx", 2 }, { "-pady", 2 } });
    // Expanding without -fill keeps the paper at its own size in the middle of the spare room.
    paper_shadow.pack({ { "-expand", 1 } });
    // The edge is the black frame showing through its padding. Tk's focus ring is set to 0, as it
    // would add a second border round the paper.
    controls.canvas = tk::Canvas(paper_shadow, { { "-width", prev_w }, { "-height", prev_h }, { "-bg", PAPER }, { "-highlightthickness", 0 } });
    controls.canvas.pack({ { "-fill", "both" }, { "-expand", 1 } });
    return controls;
}

// Wraps a single image as a PrintPage and forwards it, so the error message and the call to the
// engine stand in one place. Naming the PrintPage result type selects the other overload; passing
// final_img on unchanged would call this one again.
void hand_to_engine(const tk::Toplevel& win, const tk::Button& print_btn, util::Result<imaging::Image> final_img, const PrintHost& host)
{
    if (!final_img) {
        hand_to_engine(win, print_btn, util::Result<PrintPage>(final_img.error()), host);
        return;
    }
    hand_to_engine(win, print_btn, PrintPage(std::move(*final_img)), host);
}

void hand_to_engine(const tk::Toplevel& win, const tk::Button& print_btn, util::Result<PrintPage> final_img, const PrintHost& host)
{
    if (!final_img) {
        tk::dialogs().show_error("Error", "Could not prepare the page for printing:\n" + final_img.message(), win);
        return;
    }
    // The page is moved, not copied, because a full-size image is large; final_img must not be
    // used after this.
    SecurePrintEngine::execute_print(win, print_btn, std::move(*final_img), host);
}

} // namespace kestrolane
