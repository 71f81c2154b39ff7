#pragma once
// Driving the program's own windows under Xvfb: one interpreter per test process on $DISPLAY, events
// pumped, widgets found by their text and invoked, dialogs answered, canvases read, screenshots saved.
#include "scripted_dialogs.hpp"
#include "imaging/image.hpp"
#include "tk/canvas.hpp"
#include "tk/widget.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

class TkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    ScriptedDialogs& dialogs() { return *m_dialogs; }
    // A shown top-level window for the test's widgets; the root window stays withdrawn so that it
    // never covers what a screenshot should show.
    const tk::Widget& host() const { return m_host; }

private:
    ScriptedDialogs* m_dialogs = nullptr;
    tk::Widget m_host;
};

// Processes events until none is pending (bounded, so a window that keeps redrawing cannot hang a test).
void pump(int rounds = 20);
// Lets `milliseconds` of timers run, pumping events meanwhile.
void pump_for(int milliseconds);
// Pumps events until `done` holds, for at most `limit_ms` (generous: on a busy machine the X server
// and the test share the processors); says whether it came to hold.
bool pump_until(const std::function<bool()>& done, int limit_ms = 10000);

// The first widget under `top` (depth first) whose -text equals `text`; empty when there is none.
tk::Widget find_by_text(const tk::Widget& top, std::string_view text);
// Every widget under `top`, depth first.
std::vector<tk::Widget> descendants(const tk::Widget& top);
// The widgets a geometry manager ("pack", "grid", "place") holds in `container`, in its order (for
// the packer, packing order).
std::vector<tk::Widget> managed_by(const char* manager, const tk::Widget& container);
inline std::vector<tk::Widget> packed(const tk::Widget& holder) { return managed_by("pack", holder); }
// The widget the grid holds in a cell of `container`; empty when the cell is.
tk::Widget grid_cell(const tk::Widget& container, int row, int column);
// Invokes a button found by its text; fails the test when there is none.
void press(const tk::Widget& top, std::string_view text);
// Replaces an entry's text as typing would, then sends a key release so that key bindings run.
void type_into(const tk::Widget& entry, std::string_view text);
// Sends a key press to a widget as the keyboard would. Tk gives key events to the window that has the
// display's focus, and other test processes on the same screen take the focus too: the focus is
// claimed until it holds, then the key is sent at once.
void press_key(const tk::Widget& widget, std::string_view keysym);
// Sends a real mouse click at a point of a widget (press and release of button 1).
void click(const tk::Widget& widget, int x, int y);

struct CanvasItem {
    int id = 0;
    std::string type;
    std::vector<double> coords;
    std::string text;  // text items
    std::string image; // image items
    std::string fill;
    std::vector<std::string> tags;
};
std::vector<CanvasItem> canvas_items(const tk::Canvas& canvas);

// A widget's look as Tk holds it, against the values a window's design gives: each option of
// `configured` as `cget` reads it ("-font" as the size and weight asked for, "11 bold" or "9 normal")
// and each of `placed` as its geometry manager's `info` reads it ("-pady" as "20 10"). Every
// difference fails the test, named by `what`.
using OptionValues = std::vector<std::pair<std::string, std::string>>;
void expect_look(const tk::Widget& widget, std::string_view what, const OptionValues& configured, const OptionValues& placed = {});
// The size and weight of the font a widget asks for, as "11 bold".
std::string font_look(const tk::Widget& widget);
// The RGB pixels of a Tk photo image found by its name (an image item's `image`); empty when none.
imaging::Image photo_pixels(const std::string& photo);

// Saves what the screen shows of a mapped window as build/test-output/screenshots/<name>.png and
// returns the path.
std::string save_screenshot(const tk::Widget& window, const std::string& name);
// Saves the whole screen with `on_top` raised above the other windows (a window over the main window).
std::string save_screen_screenshot(const tk::Widget& on_top, const std::string& name);

} // namespace testing_support
