#pragma once
// What the A4 card sheet and the 4x6 photo sheet share: a modal window on the dark palette with
// the control panel on the left (heading, caption, print, printer-settings and close buttons) and
// the white paper preview on the right, and the hand-over of a composed page to the print engine.
#include "imaging/image.hpp"
#include "print_studio/secure_print_engine.hpp"
#include "tk/canvas.hpp"
#include "tk/toplevel.hpp"
#include "util/result.hpp"

#include <string>

namespace kestrolane {

// A new top-level child of `parent_root` with the title and size, holding the input grab, centred
// on the screen but never placed above or left of it (sheet_window_position).
tk::Toplevel open_sheet_window(const tk::Widget& parent_root, const std::string& title, int width, int height);
// A sheet window's height on a screen: as asked, but never more than the screen's.
int sheet_window_height(int height, int screen_height);
// Where a sheet window of `width` x `height` goes: at its height on this screen, centred
// (tk::centred_position).
tk::ScreenPoint sheet_window_position(int screen_width, int screen_height, int width, int height);

struct SheetTexts {
    std::string heading;     // "🖨️ Quick Print"
    std::string caption;     // the yellow status line
    std::string quality;     // the printer-settings button
    std::string close;       // the close button
};

struct SheetControls {
    tk::Button print_btn;
    tk::Button quality_btn;
    tk::Canvas canvas; // prev_w x prev_h, white
};

SheetControls build_sheet_controls(const tk::Toplevel& win, const SheetTexts& texts, int prev_w, int prev_h, tk::Command print,
    tk::Command quality, tk::Command close);

// The print button's action once the page is composed: a page that could not be made is said so
// (a press that silently did nothing would leave the operator guessing); a page is handed on.
void hand_to_engine(const tk::Toplevel& win, const tk::Button& print_btn, util::Result<imaging::Image> final_img, const PrintHost& host);
void hand_to_engine(const tk::Toplevel& win, const tk::Button& print_btn, util::Result<PrintPage> final_img, const PrintHost& host);

} // namespace kestrolane
