/*
 * Drives real widgets through the tk wrappers and reads the outcome back from Tk: options with
 * cget, sizes and positions from the laid-out windows, pixels from photos. Layout and queued
 * events take effect only when the event loop runs, so the tests call pump, update or
 * update_idletasks between a change and the check that depends on it. User input is imitated by
 * invoke or by Tk's event generate. Several tests first assert a precondition, such as a border
 * above zero or a column that overflows, without which their later checks would prove nothing.
 */
#include "tk_harness.hpp"

#include "tk/canvas.hpp"
#include "tk/interpreter.hpp"
#include "tk/look.hpp"
#include "tk/photo.hpp"
#include "tk/scroll_column.hpp"
#include "tk/toplevel.hpp"
#include "tk/variable.hpp"

#include <algorithm>
#include <cstdio>

using namespace testing_support;

namespace {

class Widgets : public TkTest {};

// Makes a test image whose values differ from pixel to pixel and from channel to channel, so
// shifted rows or swapped channels show up in a comparison.
imaging::Image gradient(int width, int height, imaging::Mode mode)
{
    imaging::Image image(width, height, mode);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            // The sum wraps at 256. Channel 0 at (3, 2) is 3 * 7 + 2 * 13 = 47, and the next
            // channels there are 97 and 147.
            for (int c = 0; c < image.channels(); ++c)
                p[c] = static_cast<std::uint8_t>((x * 7 + y * 13 + c * 50) & 0xFF);
        }
    return image;
}

TEST_F(Widgets, PhotoRoundTripsPixelsAndIsReplacedInPlace)
{
    // A row is 37 * 3 = 111 bytes, not a multiple of four, so row padding left in by the round
    // trip would break the byte comparison.
    imaging::Image rgb = gradient(37, 21, imaging::Mode::RGB);
    tk::Photo photo(rgb);
    tk::Label label(host(), { { "-image", photo.name() } });
    imaging::Image back = photo.get();
    // The sizes are asserted first because the comparison below reads rgb.byte_size() bytes from
    // back.
    ASSERT_EQ(back.width(), 37);
    ASSERT_EQ(back.height(), 21);
    EXPECT_TRUE(std::equal(rgb.data(), rgb.data() + rgb.byte_size(), back.data()));

    // Same photo, new size and pixels: the label shows the new image without being touched.
    photo.put(gradient(10, 5, imaging::Mode::L));
    EXPECT_EQ(label.cget("-image"), photo.name());
    EXPECT_EQ(photo.width(), 10);
    imaging::Image grey = photo.get();
    // A grey image comes back with its one value repeated in the colour channels, here 47 in both
    // red and blue.
    EXPECT_EQ(grey.pixel(3, 2)[0], grey.pixel(3, 2)[2]);
    EXPECT_EQ(grey.pixel(3, 2)[0], (3 * 7 + 2 * 13) & 0xFF);

    imaging::Image rgba = gradient(4, 4, imaging::Mode::RGBA);
    photo.put(rgba);
    // The argument asks for the alpha channel too; without it there would be no fourth byte to
    // compare. Alpha at (1, 1) is 7 + 13 + 150 = 170.
    imaging::Image rgba_back = photo.get(true);
    EXPECT_EQ(rgba_back.pixel(1, 1)[3], rgba.pixel(1, 1)[3]);
}

// A flat button takes each part of its look: padding, border, focus ring and width change the size
// it asks for by what they are; colours, cursor, font and anchor are the look's; its command runs.
TEST_F(Widgets, AFlatButtonIsDrawnByItsLook)
{
    // Zero padding and no set width, so a later difference in size comes from the one part of the
    // look that was changed.
    const tk::FlatButtonLook bare { .foreground = "#f8fafc", .font = { "Segoe UI", 9, "bold" }, .padx = 0, .pady = 0, .hand_cursor = false };
    // Builds and packs a button, then lets Tk finish its idle layout so that req_width and
    // req_height are settled. The command keeps the pointer, not a copy of the count, so the
    // counter must still exist when the button is invoked.
    auto made = [this](const tk::FlatButtonLook& look, int* presses = nullptr) {
        tk::Button button = tk::flat_button(host(), "OPEN", "#2563eb", look, [presses] {
            if (presses)
                ++*presses;
        });
        button.pack();
        tk::update_idletasks();
        return button;
    };
    int presses = 0;
    const tk::Button plain = made(bare, &presses);
    EXPECT_EQ(plain.cget("-relief"), "flat");
    EXPECT_EQ(plain.cget("-bg"), "#2563eb");
    EXPECT_EQ(plain.cget("-fg"), "#f8fafc");
    EXPECT_EQ(plain.cget("-activebackground"), "#2563eb") << "under the pointer it keeps its colour";
    EXPECT_EQ(plain.cget("-font"), tk::font("Segoe UI", 9, "bold").text());
    EXPECT_EQ(plain.cget("-cursor"), "");
    EXPECT_EQ(plain.cget("-anchor"), "center");
    plain.invoke();
    EXPECT_EQ(presses, 1);

    // Read from the plain button rather than written as numbers, since the toolkit's defaults
    // decide them.
    const int border = std::stoi(plain.cget("-bd"));
    const int ring = std::stoi(plain.cget("-highlightthickness"));
    // With a border or ring of zero, the borderless button would match the plain one whether or
    // not its look was applied.
    ASSERT_GT(border, 0);
    ASSERT_GT(ring, 0);
    // Padding counts on both sides: 10 across adds 20 to the width, and 8 down adds 16 to the
    // height.
    tk::FlatButtonLook padded = bare;
    padded.padx = 10;
    padded.pady = 8;
    const tk::Button wide = made(padded);
    EXPECT_EQ(wide.req_width(), plain.req_width() + 20);
    EXPECT_EQ(wide.req_height(), plain.req_height() + 16);
    tk::FlatButtonLook borderless = bare;
    // Border and focus ring each run along both edges, so removing them takes twice their sum off
    // each dimension.
    borderless.borderless = true;
    borderless.focus_ring = false;
    const tk::Button flat = made(borderless);
    EXPECT_EQ(flat.req_width(), plain.req_width() - 2 * border - 2 * ring);
    EXPECT_EQ(flat.req_height(), plain.req_height() - 2 * border - 2 * ring);
    const tk::Button sized = made(bare.of_width(12).with_foreground("white"));
    EXPECT_GT(sized.req_width(), plain.req_width()) << "twelve characters are wider than OPEN";
    EXPECT_EQ(sized.cget("-width"), "12");
    EXPECT_EQ(sized.cget("-fg"), "white");
    tk::FlatButtonLook keyed = bare;
    keyed.hand_cursor = true;
    keyed.anchor = "w";
    const tk::Button left = made(keyed);
    EXPECT_EQ(left.cget("-cursor"), "hand2");
    EXPECT_EQ(left.cget("-anchor"), "w");
}

TEST_F(Widgets, LinkedVariablesFollowTheirWidgets)
{
    tk::IntVar number(3);
    tk::DoubleVar level(0.5);
    tk::BoolVar flag(false);
    tk::StringVar choice("a");
    int writes = 0;
    // Counts writes from any source, so a change made by the scale has to arrive here as well as
    // in level.
    level.on_write([&] { ++writes; });

    tk::Checkbutton check(host(), { { "-text", "Auto", }, { "-variable", flag.name() } });
    tk::Radiobutton radio(host(), { { "-text", "B" }, { "-variable", choice.name() }, { "-value", "b" } });
    tk::Scale scale(host(), { { "-from", 0.0 }, { "-to", 2.0 }, { "-resolution", 0.01 }, { "-variable", level.name() } });
    tk::Spinbox spin(host(), { { "-from", 1 }, { "-to", 10 }, { "-textvariable", number.name() } });

    // Invoking the check turns flag from false to true; invoking the radio button writes its own
    // value, b, over the a in choice.
    check.invoke();
    radio.invoke();
    scale.set(1.25);
    EXPECT_TRUE(flag.get());
    EXPECT_EQ(choice.get(), "b");
    EXPECT_DOUBLE_EQ(level.get(), 1.25);
    // At least one, because Tk may write the variable more than once for a single change.
    EXPECT_GE(writes, 1);
    EXPECT_EQ(spin.get(), "3");
    // The other direction: the variable is written from code and the spinbox has to show it.
    number.set(7);
    EXPECT_EQ(spin.get(), "7");
}

TEST_F(Widgets, ComboboxSelectionFromCodeDoesNotFireItsEvent)
{
    tk::Combobox combo(host(), { { "-state", "readonly" } });
    combo.set_values({ "Printer A", "Printer B" });
    int selected = 0;
    combo.on_selected([&] { ++selected; });
    combo.set_current(1);
    // Lets a queued event be delivered; without this the count could be zero merely because the
    // event was still waiting.
    pump();
    EXPECT_EQ(combo.get(), "Printer B");
    EXPECT_EQ(combo.current(), 1);
    EXPECT_EQ(selected, 0);
    // The event a user's choice would send. It proves that the handler is bound, so the zero above
    // was not for want of a binding.
    tk::call({ "event", "generate", combo.path(), "<<ComboboxSelected>>" });
    pump();
    EXPECT_EQ(selected, 1);
}

TEST_F(Widgets, CanvasItemsAreCreatedReadAndMoved)
{
    tk::Canvas canvas(host(), { { "-width", 200 }, { "-height", 100 }, { "-bg", "#1e293b" } });
    tk::Photo photo(gradient(20, 10, imaging::Mode::RGB));
    int image = canvas.create_image(5, 5, { { "-image", photo.name() }, { "-anchor", "nw" } });
    // The dash pattern is a nested word, so Tk receives 4 and 2 as one option value and not as two
    // further arguments.
    canvas.create_line({ 0, 50, 200, 50 }, { { "-fill", "#ff0000" }, { "-dash", tk::Word({ 4, 2 }) } });
    int box = canvas.create_rectangle(10, 10, 60, 40, { { "-outline", "#00ff00" }, { "-tags", "crop" } });
    canvas.create_text(100, 80, { { "-text", "🪪 front" }, { "-fill", "#ffffff" } });

    // Items are listed in stacking order, which here is the order of creation: image, line,
    // rectangle, text.
    std::vector<CanvasItem> items = canvas_items(canvas);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].type, "image");
    EXPECT_EQ(items[0].image, photo.name());
    EXPECT_EQ(items[1].fill, "#ff0000");
    EXPECT_EQ(items[2].tags, (std::vector<std::string> { "crop" }));
    EXPECT_EQ(items[3].text, "🪪 front");

    // Addressed by tag, while the coordinates are read by id: (10, 10, 60, 40) shifted by 5 both
    // ways is (15, 15, 65, 45).
    canvas.move("crop", 5, 5);
    EXPECT_EQ(canvas.coords(box), (std::vector<double> { 15, 15, 65, 45 }));
    canvas.erase(image);
    EXPECT_EQ(canvas.find_all().size(), 3u);
}

TEST_F(Widgets, ToplevelWindowManagerOperations)
{
    tk::Toplevel top(host());
    top.title("Printer Settings");
    top.transient(host());
    top.minsize(300, 200);
    top.centre_on_screen(400, 300);
    bool asked = false;
    top.protocol("WM_DELETE_WINDOW", [&] { asked = true; });
    // The window must be on the screen before its real size can be read, and Tk refuses a grab on
    // a window that is not viewable.
    pump();
    tk::update();
    EXPECT_EQ(top.width(), 400);
    // Only the size is compared; the position after it depends on the screen.
    EXPECT_EQ(top.geometry().substr(0, 7), "400x300");
    top.grab_set();
    EXPECT_EQ(tk::grab_current().path(), top.path());
    top.grab_release();

    tk::call({ "wm", "protocol", top.path(), "WM_DELETE_WINDOW" });
    // The close box runs the protocol handler (the window manager's message, delivered by Tk).
    tk::call({ tk::call_text({ "wm", "protocol", top.path(), "WM_DELETE_WINDOW" }) });
    EXPECT_TRUE(asked);

    top.withdraw();
    EXPECT_EQ(top.state(), "withdrawn");
    top.deiconify();
    EXPECT_EQ(top.state(), "normal");
}

TEST_F(Widgets, ChildWindowsAreCentredButNeverOffScreen)
{
    tk::Toplevel top(host());
    // Larger than an ordinary screen on both axes, so plain centring would give negative
    // coordinates.
    top.centre_on_screen(5000, 5000);
    tk::update();
    // Windows keeps a window about as large as the screen at most (its largest tracking size); X11
    // gives it the whole size asked for. Either way it starts at the top-left corner.
    int width = 0, height = 0, x = -1, y = -1;
    // All four numbers must be read. An offset written with a minus in place of the plus stops the
    // scan early and fails here.
    ASSERT_EQ(std::sscanf(top.geometry().c_str(), "%dx%d+%d+%d", &width, &height, &x, &y), 4) << top.geometry();
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_GE(width, std::min(5000, top.screen_width()));
    EXPECT_GE(height, std::min(5000, top.screen_height() - 40)); // less a taskbar where there is one
}

} // namespace

TEST_F(Widgets, ButtonsKeepTheirOwnColoursUnderTheMouseUnlessTheyNameOthers)
{
    // Order: background, foreground, active background, active foreground. The expected lists
    // below follow it.
    auto colors = [](const tk::Button& button) {
        return std::vector<std::string> { button.cget("-bg"), button.cget("-fg"), button.cget("-activebackground"), button.cget("-activeforeground") };
    };
    using Colors = std::vector<std::string>;
    tk::Button coloured(host(), { { "-text", "a" }, { "-bg", "#10b981" }, { "-fg", "white" } });
    EXPECT_EQ(colors(coloured), (Colors { "#10b981", "white", "#10b981", "white" }));

    tk::Button plain(host(), { { "-text", "b" } });
    EXPECT_EQ(plain.cget("-activebackground"), plain.cget("-bg")) << "the toolkit's own colours too";
    EXPECT_EQ(plain.cget("-activeforeground"), plain.cget("-fg"));

    // Uses the long option name, which has to count as the same option as -bg. Only the active
    // background is named, so the active foreground still follows the normal one.
    tk::Button chosen(host(), { { "-text", "c" }, { "-background", "#475569" }, { "-activebackground", "#64748b" } });
    EXPECT_EQ(colors(chosen), (Colors { "#475569", chosen.cget("-fg"), "#64748b", chosen.cget("-fg") }));

    // A colour change keeps following, and leaves a chosen active colour alone.
    coloured.configure({ { "-bg", "#d946ef" }, { "-foreground", "black" } });
    EXPECT_EQ(colors(coloured), (Colors { "#d946ef", "black", "#d946ef", "black" }));
    chosen.configure({ { "-bg", "#be123c" } });
    EXPECT_EQ(chosen.cget("-activebackground"), "#64748b");
    // Both are given in one call: the named active colour wins over following the new background.
    coloured.configure({ { "-bg", "#8b5cf6" }, { "-activebackground", "#000000" } });
    EXPECT_EQ(coloured.cget("-activebackground"), "#000000");

    tk::Checkbutton check(host(), { { "-text", "d" }, { "-bg", "#1e293b" }, { "-fg", "#f8fafc" } });
    tk::Radiobutton radio(host(), { { "-text", "e" }, { "-bg", "#1e293b" }, { "-fg", "#f8fafc" } });
    // The casts give the list one element type; both kinds are handled here as tk::Button.
    for (const tk::Button* button : { static_cast<const tk::Button*>(&check), static_cast<const tk::Button*>(&radio) })
        EXPECT_EQ(colors(*button), (Colors { "#1e293b", "#f8fafc", "#1e293b", "#f8fafc" })) << button->widget_class();

    // A themed button has no colours of its own to match, and its state still changes.
    tk::ThemedButton themed(host(), { { "-text", "f" } });
    themed.set_state("disabled");
    EXPECT_EQ(themed.cget("-state"), "disabled");
}

TEST_F(Widgets, AScrollColumnScrollsOnlyWhenItsControlsDoNotFit)
{
    tk::Frame panel(host(), { { "-width", 200 }, { "-height", 150 } });
    // Without this the panel would grow to fit its content, and the column could never overflow
    // its 150 pixels.
    panel.pack_propagate(false);
    panel.pack();
    tk::ScrollColumn column(panel, "#1e293b");
    column.pack({ { "-fill", "both" }, { "-expand", 1 } });
    tk::Button first(column.content(), { { "-text", "first" } });
    first.pack({ { "-fill", "x" } });
    pump();
    // Looks among the column's direct children for the scroll bar and asks whether it is mapped; a
    // column without one counts as not shown.
    auto scrollbar_shown = [&] {
        for (const tk::Widget& child : column.children())
            if (child.widget_class() == "Scrollbar")
                return child.is_mapped();
        return false;
    };
    EXPECT_FALSE(column.overflows());
    EXPECT_FALSE(scrollbar_shown()) << "a column that fits looks like a plain frame";
    EXPECT_EQ(first.width(), column.width()) << "its controls take the column's width";

    std::vector<tk::Button> more;
    for (int i = 0; i < 8; ++i) {
        more.emplace_back(column.content(), tk::Options { { "-text", "button " + std::to_string(i) } });
        more.back().pack({ { "-fill", "x" } });
    }
    // Packed after the buttons, so it lies below the last of them.
    tk::Label caption(column.content(), { { "-text", "caption" } });
    caption.pack();
    pump();
    ASSERT_TRUE(column.overflows());
    EXPECT_TRUE(scrollbar_shown());
    const tk::Button& last = more.back();
    EXPECT_GT(last.root_y() + last.height(), panel.root_y() + panel.height()) << "below the panel before scrolling";

    // The wheel over a label of the column scrolls it down until the last button is in view.
    for (int i = 0; i < 20; ++i)
        tk::call({ "event", "generate", caption.path(), "<Button-5>" });
    pump();
    EXPECT_LE(last.root_y() + last.height(), panel.root_y() + panel.height());
    EXPECT_GE(last.root_y(), panel.root_y());

    // Fewer controls again: the scroll bar goes and the column is back at its top.
    for (tk::Button& button : more)
        button.destroy();
    pump();
    EXPECT_FALSE(scrollbar_shown());
    EXPECT_EQ(first.root_y(), panel.root_y());
}

TEST_F(Widgets, TheWheelScrollsAColumnOverEveryControlButThoseThatTakeTheWheelThemselves)
{
    tk::Frame panel(host(), { { "-width", 200 }, { "-height", 150 } });
    panel.pack_propagate(false);
    panel.pack();
    tk::ScrollColumn column(panel, "#1e293b");
    column.pack({ { "-fill", "both" }, { "-expand", 1 } });
    pump();
    // Controls put in once the column shows, some of them inside a frame of their own, as the
    // passport sheet's custom-size fields are.
    tk::DoubleVar level(1.0);
    // The topmost control, whose screen position serves below as the measure of how far the column
    // has scrolled.
    tk::Button button(column.content(), { { "-text", "button" } });
    button.pack({ { "-fill", "x" } });
    tk::Scale scale(column.content(), { { "-from", 0.5 }, { "-to", 2.0 }, { "-resolution", 0.1 }, { "-orient", "horizontal" },
                                          { "-variable", level.name() } });
    scale.pack({ { "-fill", "x" } });
    tk::Frame fields(column.content(), { { "-bg", "#1e293b" } });
    fields.pack({ { "-fill", "x" } });
    tk::Entry entry(fields, { { "-width", 8 } });
    entry.grid({ { "-row", 0 }, { "-column", 0 } });
    tk::Combobox choice(column.content(), { { "-state", "readonly" } });
    choice.set_values({ "one", "two", "three" });
    // A known start, so that a single step of the wheel ends at two.
    choice.set("one");
    choice.pack({ { "-fill", "x" } });
    for (int i = 0; i < 8; ++i)
        tk::Button(column.content(), { { "-text", "more " + std::to_string(i) } }).pack({ { "-fill", "x" } });
    pump();
    // A column that fits has nowhere to scroll, and the cases that expect movement would fail for
    // the wrong reason.
    ASSERT_TRUE(column.overflows());

    struct Case {
        const char* what;
        const tk::Widget* over;
        // The event name with its options, appended to the generate command as separate words.
        tk::Words event; // X11 gives the wheel as buttons 4 and 5, Windows as <MouseWheel>
        bool scrolls;
    };
    // The combobox turns its values by the wheel its own system sends.
    const tk::Words own_wheel = tk::call_text({ "tk", "windowingsystem" }) == "x11" ? tk::Words { "<Button-5>" }
                                                                                      : tk::Words { "<MouseWheel>", "-delta", -120 };
    const Case cases[] = {
        { "a scale, X11's wheel", &scale, { "<Button-5>" }, true },
        { "a button, X11's wheel", &button, { "<Button-5>" }, true },
        { "a scale, Windows' wheel", &scale, { "<MouseWheel>", "-delta", -120 }, true },
        { "a button, Windows' wheel", &button, { "<MouseWheel>", "-delta", -120 }, true },
        { "an entry in a frame of its own", &entry, { "<Button-5>" }, true },
        { "a combobox turns its own values", &choice, own_wheel, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the top before each case, so that an earlier scroll cannot leave the column at
        // its end with no step left to take.
        column.scroll_to(0);
        pump();
        const int top = button.root_y();
        tk::Words words { "event", "generate", c.over->path() };
        // For the Windows wheel this gives: event generate, the widget's path, <MouseWheel>,
        // -delta, -120. A negative delta turns the wheel down.
        words.insert(words.end(), c.event.begin(), c.event.end());
        tk::call(words);
        pump();
        // Scrolling down moves the content up, so the button's screen coordinate gets smaller.
        if (c.scrolls)
            EXPECT_LT(button.root_y(), top) << "the column moved up by a step";
        else
            EXPECT_EQ(button.root_y(), top);
    }
    // Read after all the cases, so it covers both kinds of wheel event sent over the scale.
    EXPECT_DOUBLE_EQ(level.get(), 1.0) << "the wheel over the scale scrolled the column, not the scale";
    EXPECT_EQ(choice.get(), "two") << "the combobox kept its own wheel";
}
