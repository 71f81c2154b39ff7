/*
 * Runs Tk inside the test process and drives it through Tcl commands. TkTest starts the
 * interpreter, installs scripted dialogs and opens a host window before a test; afterwards it
 * destroys the root's children and leaves the interpreter up. Tk draws and reacts only while
 * events are handled, so the waiting helpers rest on pump(). Widgets are found by walking the tree
 * with descendants(), and a screenshot raises its window and lets it redraw before the screen is
 * read.
 */
#include "tk_harness.hpp"

#include "imaging/codec.hpp"
#include "screen_capture.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "tk/tcl_tk.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

namespace testing_support {

void TkTest::SetUp()
{
    // The skip returns from SetUp before Tk is started, but GoogleTest still calls TearDown, which
    // therefore checks tk::initialized() first.
    if (const char* missing = missing_screen())
        GTEST_SKIP() << missing;
    util::Status started = tk::initialize("kestrolane-test");
    ASSERT_TRUE(started.ok()) << started.message();
    auto scripted = std::make_unique<ScriptedDialogs>();
    // The plain pointer is taken before the move gives the object away; it stays usable until
    // TearDown replaces the dialogs.
    m_dialogs = scripted.get();
    tk::set_dialogs(std::move(scripted));
    tk::call({ "wm", "withdraw", "." });
    m_host = tk::create("toplevel", tk::root());
    tk::call({ "wm", "geometry", m_host.path(), "+0+0" });
}

void TkTest::TearDown()
{
    if (!tk::initialized())
        return;
    for (const tk::Widget& child : tk::root().children())
        child.destroy();
    // Events left by the destroyed windows are handled while the scripted dialogs are still
    // installed, so a late handler cannot reach a dialog object that is gone.
    pump();
    tk::set_dialogs(nullptr);
    m_dialogs = nullptr;
}

void pump(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        bool any = false;
        while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT))
            any = true;
        if (!any)
            break;
    }
}

void pump_for(int milliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        pump(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Timers that came due during the last sleep still get their turn.
    pump();
}

bool pump_until(const std::function<bool()>& done, int limit_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0, and one that the last pump made true is not reported as a timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pump(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<tk::Widget> descendants(const tk::Widget& top)
{
    std::vector<tk::Widget> result;
    for (const tk::Widget& child : top.children()) {
        // A parent goes in before its own descendants; find_by_text() relies on this order for its
        // first match.
        result.push_back(child);
        for (tk::Widget& grandchild : descendants(child))
            result.push_back(std::move(grandchild));
    }
    return result;
}

std::vector<tk::Widget> managed_by(const char* manager, const tk::Widget& container)
{
    const std::string list = tk::call_text({ manager, "slaves", container.path() });
    std::vector<tk::Widget> found;
    // Tcl itself takes the list apart, so a path that had to be quoted in the list comes back
    // whole.
    for (int i = 0, n = std::stoi(tk::call_text({ "llength", list })); i < n; ++i)
        found.emplace_back(tk::call_text({ "lindex", list, i }));
    return found;
}

tk::Widget grid_cell(const tk::Widget& container, int row, int column)
{
    // An empty cell gives an empty list, whose element 0 is an empty string in Tcl, and so a
    // widget with an empty path.
    return tk::Widget(tk::call_text({ "lindex", tk::call_text({ "grid", "slaves", container.path(), "-row", row, "-column", column }), 0 }));
}

tk::Widget find_by_text(const tk::Widget& top, std::string_view text)
{
    for (const tk::Widget& widget : descendants(top)) {
        // Many widget classes have no -text option; the failed cget merely passes over them.
        auto value = tk::try_call({ widget.path(), "cget", "-text" });
        if (value.ok() && *value == text)
            return widget;
    }
    return {};
}

std::string font_look(const tk::Widget& widget)
{
    const std::string font = widget.cget("-font");
    // The size and weight the window asked for, read from its font description ("{DejaVu Sans} 9
    // bold"): Tk on Windows reports a matched font's size after its own pixel rounding, so a 9-point
    // font reads 10 there. A named font has no description to read and is asked what it is.
    if (tk::call_text({ "llength", font }) == "1")
        return tk::call_text({ "font", "actual", font, "-size" }) + " " + tk::call_text({ "font", "actual", font, "-weight" });
    // For "{DejaVu Sans} 9 bold" element 1 is the size 9 and the rest is "bold", giving "9 bold";
    // with no styles after the size the result is "9 normal".
    const std::string styles = tk::call_text({ "lrange", font, "2", "end" });
    const bool bold = tk::call_text({ "lsearch", "-exact", styles, "bold" }) != "-1";
    return tk::call_text({ "lindex", font, "1" }) + (bold ? " bold" : " normal");
}

void expect_look(const tk::Widget& widget, std::string_view what, const OptionValues& configured, const OptionValues& placed)
{
    // A failed ASSERT leaves just this function, so the calling test goes on to its next check.
    ASSERT_FALSE(widget.empty()) << what << ": no such widget";
    for (const auto& [option, expected] : configured)
        EXPECT_EQ(option == "-font" ? font_look(widget) : widget.cget(option), expected) << what << " " << option;
    if (placed.empty())
        return;
    // The manager's name is also the Tcl command that reports the placement, so grid, pack and
    // place share this path.
    const std::string manager = tk::call_text({ "winfo", "manager", widget.path() });
    ASSERT_FALSE(manager.empty()) << what << ": not placed";
    const std::string info = tk::call_text({ manager, "info", widget.path() });
    for (const auto& [option, expected] : placed)
        EXPECT_EQ(tk::call_text({ "dict", "get", info, option }), expected) << what << " " << manager << " " << option;
}

void press(const tk::Widget& top, std::string_view text)
{
    tk::Widget widget = find_by_text(top, text);
    ASSERT_FALSE(widget.empty()) << "no widget with the text \"" << text << "\"";
    widget.call({ "invoke" });
}

void type_into(const tk::Widget& entry, std::string_view text)
{
    entry.call({ "delete", "0", "end" });
    entry.call({ "insert", "0", text });
    // Changing the text through the widget command produces no key event, so bindings that react
    // to typing need this one.
    tk::call({ "event", "generate", entry.path(), "<KeyRelease>", "-keysym", "Return" });
}

void press_key(const tk::Widget& widget, std::string_view keysym)
{
    // Claiming the focus is tried 100 times with 10 ms pauses, about a second at least; after that
    // the key is sent regardless.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tk::call({ "focus", "-force", widget.path() });
        tk::update();
        if (tk::call_text({ "focus" }) == widget.path())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    tk::call({ "event", "generate", widget.path(), "<KeyPress>", "-keysym", keysym });
    // The key's action may have closed the window: release the key only where it still is.
    if (widget.exists())
        tk::call({ "event", "generate", widget.path(), "<KeyRelease>", "-keysym", keysym });
}

void click(const tk::Widget& widget, int x, int y)
{
    tk::call({ "event", "generate", widget.path(), "<ButtonPress-1>", "-x", x, "-y", y, "-button", 1 });
    tk::call({ "event", "generate", widget.path(), "<ButtonRelease-1>", "-x", x, "-y", y, "-button", 1 });
    pump();
}

std::vector<CanvasItem> canvas_items(const tk::Canvas& canvas)
{
    std::vector<CanvasItem> items;
    for (int id : canvas.find_all()) {
        CanvasItem item;
        item.id = id;
        item.type = canvas.type(id);
        item.coords = canvas.coords(id);
        if (item.type == "text")
            item.text = canvas.itemcget(id, "-text");
        // Tk reports an error when an item is asked for an option its type lacks, hence the checks
        // on the type.
        if (item.type == "image")
            item.image = canvas.itemcget(id, "-image");
        if (item.type != "image")
            item.fill = canvas.itemcget(id, "-fill");
        item.tags = tk::split_list(canvas.call({ "gettags", id }).object());
        items.push_back(std::move(item));
    }
    return items;
}

imaging::Image photo_pixels(const std::string& photo)
{
    Tk_PhotoHandle handle = Tk_FindPhoto(tk::interp(), photo.c_str());
    if (!handle)
        return {};
    Tk_PhotoImageBlock block {};
    Tk_PhotoGetImage(handle, &block);
    imaging::Image image(block.width, block.height, imaging::Mode::RGB);
    for (int y = 0; y < block.height; ++y) {
        // Rows are pitch bytes apart, which may be more than the pixels fill, and offset tells
        // where each colour sits within a pixel. With pitch 400 and pixelSize 4, pixel (3, 2)
        // starts at byte 812, and an offset[1] of 1 puts its green at 813.
        const unsigned char* source = block.pixelPtr + static_cast<std::size_t>(y) * block.pitch;
        for (int x = 0; x < block.width; ++x, source += block.pixelSize)
            for (int c = 0; c < 3; ++c)
                image.pixel(x, y)[c] = source[block.offset[c]];
    }
    return image;
}

namespace {

// Writes the part (x, y, width, height) of the screen as build/test-output/screenshots/<name>.png.
std::string save_screen_region(Tk_Window tkwin, int x, int y, int width, int height, const std::string& name)
{
    imaging::Image image = read_screen(tkwin, x, y, width, height);
    if (image.empty())
        return {};
    std::filesystem::path folder = std::filesystem::path(KL_TEST_OUTPUT_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    std::string path = (folder / (name + ".png")).string();
    // An empty path stands for failure, whether the screen could not be read or the PNG could not
    // be written.
    return imaging::save_png(image, path).ok() ? path : std::string();
}

Tk_Window raised(const tk::Widget& window)
{
    // The toplevel is raised, since raising an inner widget would only reorder it among its
    // siblings. The events and idle redraws must then run, or the screen would still show the old
    // picture.
    tk::call({ "raise", window.toplevel().path() });
    pump();
    tk::update();
    return Tk_NameToWindow(tk::interp(), window.path().c_str(), Tk_MainWindow(tk::interp()));
}

} // namespace

std::string save_screenshot(const tk::Widget& window, const std::string& name)
{
    Tk_Window tkwin = raised(window);
    if (!tkwin)
        return {};
    // Position and size are read after raised() has handled pending events, so a move or resize
    // still under way is taken into account.
    return save_screen_region(tkwin, window.root_x(), window.root_y(), Tk_Width(tkwin), Tk_Height(tkwin), name);
}

std::string save_screen_screenshot(const tk::Widget& on_top, const std::string& name)
{
    Tk_Window tkwin = raised(on_top);
    if (!tkwin)
        return {};
    return save_screen_region(tkwin, 0, 0, on_top.screen_width(), on_top.screen_height(), name);
}

} // namespace testing_support
