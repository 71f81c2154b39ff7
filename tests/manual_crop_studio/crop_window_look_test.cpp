// The look of the manual crop window and of its slider enhancer, widget by widget, against the fonts,
// colours, paddings and sizes of their design, and their size on each small screen counters use
// (1366 × 768 and 1280 × 720): cut to the screen, and never smaller than it can show.
#include "reach_screens.hpp"
#include "tk_harness.hpp"

#include "imaging/image.hpp"
#include "manual_crop_studio/manual_crop_module.hpp"
#include "manual_crop_studio/manual_crop_workspace.hpp"
#include "manual_crop_studio/photo_enhancer_window.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <algorithm>

namespace {

using namespace testing_support;
using namespace manual_crop;

// The design's colours, written out here rather than taken from the studio's palette.
constexpr const char* WINDOW_BG = "#0b1220";
// The window's colour is compared as text with what the widget reports, so spelling counts as well
// as shade.
constexpr const char* PANEL_BG = "#172235";
constexpr const char* PREVIEW_BG = "#0f172a";
constexpr const char* TEXT = "#f8fafc";
constexpr const char* QUIET_TEXT = "#94a3b8";
constexpr const char* SKY_BLUE = "#38bdf8";
// Shared by the status bar and the zoom bar.
constexpr const char* BAR_BG = "#111c2e";
constexpr const char* RULE = "#334155";
// The background of the two quiet buttons, Clear Selection here and Cancel in the enhancer.
constexpr const char* SLATE_BG = "#475569";

tk::Widget parent_of(const tk::Widget& widget) { return tk::Widget(tk::call_text({ "winfo", "parent", widget.path() })); }

// A window's children in the order they were made.
std::vector<tk::Widget> children_of(const tk::Widget& widget) { return widget.children(); }

// Records a failure but still returns the empty widget: the fatal assertions of the test library
// cannot be used in a function that returns a value.
tk::Widget found(const tk::Widget& top, std::string_view text)
{
    tk::Widget widget = find_by_text(top, text);
    EXPECT_FALSE(widget.empty()) << "no widget \"" << text << "\"";
    return widget;
}

// A frame told to keep the size it was given, whatever its children ask for.
void expect_fixed_size(const tk::Widget& frame, std::string_view what)
{
    // Asked without a new value, the command reports the present setting. With propagation on, the
    // packer would fit the frame to its children and the width or height set on it would have no
    // effect.
    EXPECT_EQ(tk::call_text({ "pack", "propagate", frame.path() }), "0") << what;
}

// The sizes one screen gives the windows: each wanted size less 40 px across and 80 px down for the
// screen's bars, the least size no larger than that.
struct ScreenSizes {
    int screen_width, screen_height;
    imaging::Size crop, crop_least;
    int result_box;
    imaging::Size enhancer, enhancer_least;
};
// For the crop window, 1366 − 40 = 1326 and 768 − 80 = 688. The enhancer wants 900 × 650, which
// fits under 688 but is cut to 720 − 80 = 640 on the lower screen. There the crop window loses 48
// rows, and each of the three result boxes gives up 12 of its own, from 160 to 148.
constexpr ScreenSizes SCREEN_SIZES[] = {
    { 1366, 768, { 1326, 688 }, { 1180, 688 }, 160, { 900, 650 }, { 760, 560 } },
    { 1280, 720, { 1240, 640 }, { 1180, 640 }, 148, { 900, 640 }, { 760, 560 } },
};

// Points into the constant table, so the result stays valid. A screen whose width and height match
// no row is a recorded failure and gives null, which the caller has to check.
const ScreenSizes* sizes_for(const tk::Widget& window)
{
    for (const ScreenSizes& sizes : SCREEN_SIZES)
        if (sizes.screen_width == window.screen_width() && sizes.screen_height == window.screen_height())
            return &sizes;
    ADD_FAILURE() << "no sizes written down for a screen of " << window.screen_width() << " x " << window.screen_height();
    return nullptr;
}

void expect_window_size(const tk::Toplevel& window, imaging::Size size, imaging::Size least, const std::string& what)
{
    // Tk works out sizes only when it gets to its pending layout work, so a window measured before
    // this could still report an old size.
    tk::update();
    EXPECT_EQ(window.width(), size.width) << what;
    EXPECT_EQ(window.height(), size.height) << what;
    // The least size comes back as one text, width and height with a space between them.
    EXPECT_EQ(tk::call_text({ "wm", "minsize", window.path() }), std::to_string(least.width) + " " + std::to_string(least.height)) << what;
}

class CropWindowLook : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        // Returning early from the base SetUp does not stop this one, so a skipped or failed base
        // has to be noticed here before the module is loaded.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(manual_crop_studio_module().ensure_loaded().ok());
    }
    // A parent window on `screen`, so that what it opens lands on that screen.
    tk::Toplevel parent_on(const Screen& screen)
    {
        // A screen without a display name is the one the tests already run on, so the host window
        // itself serves as the parent and must not be destroyed by the caller.
        if (!screen.display)
            return host().as<tk::Toplevel>();
        // Only recorded, because this function has to return a window. The caller looks for
        // failures before it uses the parent.
        EXPECT_FALSE(screen.display->empty()) << "no display for " << screen.name << ": start the displays with tests/support/test-services";
        // Tk accepts a window's screen only when the window is made; it cannot be moved to another
        // one afterwards.
        tk::Toplevel parent(host(), { { "-screen", *screen.display } });
        EXPECT_EQ(parent.screen_width(), screen.width) << screen.name;
        return parent;
    }
};

TEST_F(CropWindowLook, TheCropWindowKeepsItsDesignedFontsColoursAndPlacing)
{
    auto* studio = tk::open_window<ManualCropWorkspace>(host(), nullptr);
    ASSERT_NE(studio, nullptr);
    const tk::Toplevel& window = studio->window();
    EXPECT_EQ(tk::call_text({ "wm", "title", window.path() }), "Kestrolane — Manual Cropping");
    EXPECT_EQ(window.cget("-bg"), WINDOW_BG);

    const std::vector<tk::Widget> rows = children_of(window);
    // The rows are reached by index from here on, so a wrong count has to end the test at once.
    // The order is that of creation: the status bar comes last although it is packed against the
    // bottom edge.
    ASSERT_EQ(rows.size(), 3u); // header, body, status bar
    const tk::Widget &header = rows[0], &body = rows[1], &status = rows[2];
    // The first list holds the widget's own options, the second the options it was packed with.
    expect_look(header, "header", { { "-bg", PANEL_BG }, { "-height", "62" } }, { { "-fill", "x" } });
    expect_fixed_size(header, "header");
    expect_look(found(header, "✂ MANUAL CROPPING"), "title", { { "-fg", SKY_BLUE }, { "-bg", PANEL_BG }, { "-font", "19 bold" } },
        { { "-side", "left" }, { "-padx", "20" } });
    expect_look(body, "body", { { "-bg", WINDOW_BG } }, { { "-fill", "both" }, { "-expand", "1" }, { "-padx", "12" }, { "-pady", "12" } });
    // Two numbers in a padding are the space before and after, so "0 7" leaves nothing above the
    // status bar and 7 pixels below it.
    expect_look(status, "status bar",
        { { "-text", "Ready - Please upload a document to begin." }, { "-fg", QUIET_TEXT }, { "-bg", BAR_BG }, { "-font", "8 normal" }, { "-anchor", "w" } },
        { { "-side", "bottom" }, { "-fill", "x" }, { "-padx", "12" }, { "-pady", "0 7" } });

    const std::vector<tk::Widget> columns = children_of(body);
    ASSERT_EQ(columns.size(), 3u); // controls, viewport, results
    // The gaps between columns come from the right-hand padding of the first two; the last has
    // none because the body's own 12 pixels already stand there.
    expect_look(columns[0], "controls column", { { "-bg", PANEL_BG }, { "-width", "255" } }, { { "-side", "left" }, { "-fill", "y" }, { "-expand", "0" }, { "-padx", "0 12" } });
    expect_fixed_size(columns[0], "controls column");
    // The only column that expands. In a window 1326 wide it gets what the others leave: 1326 − 24
    // for the body, − 255 − 12 for the controls, − 260 for the results and − 12 for its own gap,
    // which is 763 pixels.
    expect_look(columns[1], "viewport column", { { "-bg", PREVIEW_BG } }, { { "-side", "left" }, { "-fill", "both" }, { "-expand", "1" }, { "-padx", "0 12" } });
    expect_look(columns[2], "results column", { { "-bg", PANEL_BG }, { "-width", "260" } }, { { "-side", "left" }, { "-fill", "y" }, { "-expand", "0" }, { "-padx", "0" } });
    expect_fixed_size(columns[2], "results column");

    // The controls, in the order they stand in their (scrolling) column.
    const std::vector<tk::Widget> controls = children_of(parent_of(found(window, "📂 Upload Document")));
    // Found through the upload button's parent, because the controls sit in an inner frame of the
    // scrolling column and are not its direct children.
    ASSERT_EQ(controls.size(), 12u);
    struct ButtonLook {
        // The place among the twelve controls. Rows 1 to 6 and row 9 are not buttons and are
        // checked one by one below.
        std::size_t row;
        const char* text;
        const char* background;
        const char* pady;
    };
    const ButtonLook buttons[] = {
        { 0, "📂 Upload Document", "#10b981", "16 7" },
        { 7, "↩ Clear Selection", SLATE_BG, "12 5" },
        { 8, "🧹 Clear All", "#ef4444", "5" },
        { 10, "✨ Photo Enhancer", "#f59e0b", "5" },
        { 11, "👁 View Final Output", "#2563eb", "5" },
    };
    for (const ButtonLook& b : buttons)
        expect_look(controls[b.row], b.text,
            { { "-text", b.text }, { "-bg", b.background }, { "-fg", TEXT }, { "-font", "9 bold" }, { "-relief", "flat" }, { "-cursor", "hand2" }, { "-padx", "8" },
                { "-pady", "10" } },
            { { "-fill", "x" }, { "-padx", "14" }, { "-pady", b.pady } });
    // The text wraps at 220 pixels, a little under 255 − 2 × 14 = 227, the column's width less the
    // label's padding, so a long name goes on to a new line and is not cut off.
    expect_look(controls[1], "file label", { { "-text", "No file loaded" }, { "-fg", QUIET_TEXT }, { "-bg", PANEL_BG }, { "-font", "8 normal" }, { "-wraplength", "220" } },
        { { "-fill", "x" }, { "-padx", "14" }, { "-pady", "3" } });
    // No document is loaded in this test, so there is no page to choose and the selector cannot be
    // used.
    expect_look(controls[2], "page selector", { { "-state", "disabled" } }, { { "-fill", "x" }, { "-padx", "14" }, { "-pady", "7" } });
    // A themed widget takes its colours from a style and has no background option, so its class is
    // checked instead.
    EXPECT_EQ(controls[2].widget_class(), "TCombobox");
    expect_look(controls[3], "crop area caption", { { "-text", "SELECT CROP AREA" }, { "-fg", QUIET_TEXT }, { "-bg", PANEL_BG }, { "-font", "8 bold" } },
        { { "-anchor", "w" }, { "-padx", "14" }, { "-pady", "16 4" } });
    // The values are the words for the crop modes. The spelling matters: parse_mode reads "back"
    // as the back side, but it turns an unknown word into the photo without any error.
    const std::pair<const char*, const char*> radios[] = { { "🟦 FRONT SIDE", "front" }, { "🟩 BACK SIDE", "back" }, { "🟨 PHOTO", "photo" } };
    for (std::size_t i = 0; i < 3; ++i)
        expect_look(controls[4 + i], radios[i].first,
            { { "-text", radios[i].first }, { "-value", radios[i].second }, { "-fg", TEXT }, { "-bg", PANEL_BG }, { "-selectcolor", PREVIEW_BG },
                { "-activeforeground", TEXT }, { "-activebackground", PANEL_BG }, { "-font", "9 bold" } },
            { { "-anchor", "w" }, { "-padx", "14" }, { "-pady", "3" } });
    // A frame one pixel high, filled across, makes the dividing line.
    expect_look(controls[9], "rule", { { "-bg", RULE }, { "-height", "1" } }, { { "-fill", "x" }, { "-padx", "14" }, { "-pady", "12" } });

    // The viewport: its title bar, its zoom bar and the canvas under them.
    const std::vector<tk::Widget> viewport = children_of(columns[1]);
    ASSERT_EQ(viewport.size(), 3u);
    expect_look(viewport[0], "viewport title bar", { { "-bg", PANEL_BG }, { "-height", "40" } }, { { "-fill", "x" } });
    expect_fixed_size(viewport[0], "viewport title bar");
    const std::vector<tk::Widget> title_bar = children_of(viewport[0]);
    ASSERT_EQ(title_bar.size(), 2u);
    expect_look(title_bar[0], "viewport title", { { "-text", "DOCUMENT VIEWPORT" }, { "-fg", TEXT }, { "-bg", PANEL_BG }, { "-font", "11 bold" } },
        { { "-side", "left" }, { "-padx", "14" } });
    expect_look(title_bar[1], "zoom read-out", { { "-text", "100%" }, { "-fg", SKY_BLUE }, { "-bg", PANEL_BG }, { "-font", "9 bold" } },
        { { "-side", "right" }, { "-padx", "14" } });
    expect_look(viewport[1], "zoom bar", { { "-bg", BAR_BG }, { "-height", "34" } }, { { "-fill", "x" } });
    expect_fixed_size(viewport[1], "zoom bar");
    const std::vector<tk::Widget> zoom_buttons = children_of(viewport[1]);
    ASSERT_EQ(zoom_buttons.size(), 4u);
    const char* const zoom_texts[] = { "−", "100%", "+", "FIT" };
    // For a button with text, -width counts characters and not pixels, which gives the four the
    // same width whatever they say. Unlike the buttons in the controls column they set no hand
    // cursor.
    for (std::size_t i = 0; i < 4; ++i)
        expect_look(zoom_buttons[i], zoom_texts[i],
            { { "-text", zoom_texts[i] }, { "-bg", RULE }, { "-fg", TEXT }, { "-font", "8 bold" }, { "-relief", "flat" }, { "-width", "7" }, { "-cursor", "" } },
            { { "-side", "left" }, { "-padx", "3" }, { "-pady", "3" } });
    // The paths are compared to make sure that the canvas the studio hands out is the one standing
    // under the zoom bar.
    EXPECT_EQ(viewport[2].path(), studio->canvas().path());
    expect_look(viewport[2], "canvas", { { "-bg", PREVIEW_BG }, { "-highlightthickness", "0" }, { "-cursor", "crosshair" } },
        { { "-fill", "both" }, { "-expand", "1" }, { "-padx", "7" }, { "-pady", "7" } });

    // The results column: its title and one box a crop, each with its own colour.
    const std::vector<tk::Widget> results = children_of(columns[2]);
    ASSERT_EQ(results.size(), 4u);
    expect_look(results[0], "results title", { { "-text", "CROP RESULTS" }, { "-fg", TEXT }, { "-bg", PANEL_BG }, { "-font", "12 bold" } },
        { { "-anchor", "w" }, { "-padx", "14" }, { "-pady", "14 8" } });
    // The front's blue is the colour mode_colour gives for the front in the session, so a crop and
    // its result box can be matched by eye.
    const std::pair<const char*, const char*> boxes[] = { { "FRONT SIDE", "#2563eb" }, { "BACK SIDE", "#10b981" }, { "PHOTO", "#f59e0b" } };
    for (std::size_t i = 0; i < 3; ++i) {
        const tk::Widget& box = results[1 + i];
        // The height is left out here because it depends on the screen; the last test in this file
        // checks it for each one.
        expect_look(box, boxes[i].first, { { "-bg", PREVIEW_BG } }, { { "-fill", "x" }, { "-expand", "0" }, { "-padx", "14" }, { "-pady", "6" } });
        expect_fixed_size(box, boxes[i].first);
        const std::vector<tk::Widget> parts = children_of(box);
        ASSERT_EQ(parts.size(), 2u) << boxes[i].first;
        expect_look(parts[0], boxes[i].first, { { "-text", boxes[i].first }, { "-fg", TEXT }, { "-bg", boxes[i].second }, { "-font", "8 bold" } }, { { "-fill", "x" } });
        expect_look(parts[1], std::string(boxes[i].first) + " content", { { "-text", "Empty" }, { "-fg", QUIET_TEXT }, { "-bg", PREVIEW_BG } },
            { { "-fill", "both" }, { "-expand", "1" }, { "-padx", "7" }, { "-pady", "7" } });
        // The name of Tk's standard font shows that the label was given no size or weight of its
        // own, unlike the labels around it.
        EXPECT_EQ(parts[1].cget("-font"), "TkDefaultFont") << boxes[i].first << ": the toolkit's own font";
    }
}

TEST_F(CropWindowLook, TheSliderEnhancerKeepsItsDesignedFontsColoursAndPlacing)
{
    // The callback ignores the picture it gets, as nothing is applied in this test.
    auto* enhancer = tk::open_window<PhotoEnhancer>(host(), imaging::Image(300, 380, imaging::Mode::RGB), [](imaging::Image) {});
    ASSERT_NE(enhancer, nullptr);
    const tk::Toplevel& window = enhancer->window();
    EXPECT_EQ(tk::call_text({ "wm", "title", window.path() }), "Photo Studio - Enhancer");
    EXPECT_EQ(window.cget("-bg"), WINDOW_BG);

    const std::vector<tk::Widget> rows = children_of(window);
    ASSERT_EQ(rows.size(), 2u); // header, body
    expect_look(rows[0], "header", { { "-bg", PANEL_BG }, { "-height", "56" } }, { { "-fill", "x" } });
    expect_fixed_size(rows[0], "header");
    expect_look(found(rows[0], "✨ Image Enhancer"), "title", { { "-fg", SKY_BLUE }, { "-bg", PANEL_BG }, { "-font", "16 bold" } },
        { { "-side", "left" }, { "-padx", "18" }, { "-pady", "12" } });
    expect_look(rows[1], "body", { { "-bg", WINDOW_BG } }, { { "-fill", "both" }, { "-expand", "1" }, { "-padx", "14" }, { "-pady", "14" } });
    const std::vector<tk::Widget> columns = children_of(rows[1]);
    ASSERT_EQ(columns.size(), 2u); // controls, preview area
    expect_look(columns[0], "controls", { { "-bg", PANEL_BG }, { "-width", "250" } }, { { "-side", "left" }, { "-fill", "y" }, { "-expand", "0" }, { "-padx", "0 12" } });
    expect_fixed_size(columns[0], "controls");
    expect_look(columns[1], "preview area", { { "-bg", PREVIEW_BG } }, { { "-side", "left" }, { "-fill", "both" }, { "-expand", "1" }, { "-padx", "0" } });
    // The view is taken from the enhancer and not from the list of children, so its parent is
    // compared to show that it stands in the right-hand column.
    EXPECT_EQ(parent_of(enhancer->view()).path(), columns[1].path());
    // Read before the first redraw replaces the waiting text.
    expect_look(enhancer->view(), "preview", { { "-text", "Loading preview..." }, { "-bg", PREVIEW_BG }, { "-fg", QUIET_TEXT }, { "-font", "10 normal" } },
        { { "-fill", "both" }, { "-expand", "1" }, { "-padx", "12" }, { "-pady", "12" } });

    const std::vector<tk::Widget> controls = children_of(columns[0]);
    ASSERT_EQ(controls.size(), 12u); // four captions with their sliders, three buttons, the note
    const char* const captions[] = { "Brightness", "Contrast", "Color", "Sharpness" };
    // Captions and sliders alternate, so number i has its caption at 2i and its slider at 2i + 1:
    // "Color", the third, is at 4 with its slider at 5.
    for (std::size_t i = 0; i < 4; ++i) {
        expect_look(controls[2 * i], captions[i], { { "-text", captions[i] }, { "-fg", TEXT }, { "-bg", PANEL_BG }, { "-font", "9 bold" } },
            { { "-anchor", "w" }, { "-padx", "14" }, { "-pady", "14 2" } });
        const tk::Widget& slider = controls[2 * i + 1];
        // A themed slider has no background option either, so its colour is looked up below in the
        // style the slider names.
        EXPECT_EQ(slider.widget_class(), "TScale") << captions[i];
        expect_look(slider, captions[i], { { "-orient", "horizontal" } }, { { "-fill", "x" }, { "-padx", "14" }, { "-pady", "0" } });
        // The slider stands on the panel's colour.
        EXPECT_EQ(tk::call_text({ "ttk::style", "lookup", slider.cget("-style"), "-background" }), PANEL_BG) << captions[i];
    }
    struct ButtonLook {
        const char* text;
        const char* background;
        const char* foreground;
        const char* font;
        const char* pady;
        // Space inside the button, above and below its text. It makes the first two buttons taller
        // than Cancel without changing the gaps between them.
        const char* ipady;
    };
    // Only the amber button has dark text; the other two use the light text of the rest of the
    // window.
    const ButtonLook buttons[] = {
        { "✨ AUTO ENHANCE", "#f59e0b", "#111827", "10 bold", "20 7", "8" },
        { "✓ APPLY SETTINGS", "#10b981", TEXT, "10 bold", "5", "8" },
        { "Cancel", SLATE_BG, TEXT, "9 bold", "5", "6" },
    };
    // The eight rows of captions and sliders come first, so the buttons start at 8 and the note is
    // left at 11.
    for (std::size_t i = 0; i < 3; ++i) {
        const ButtonLook& b = buttons[i];
        expect_look(controls[8 + i], b.text,
            { { "-text", b.text }, { "-bg", b.background }, { "-fg", b.foreground }, { "-font", b.font }, { "-relief", "flat" }, { "-cursor", "hand2" } },
            { { "-fill", "x" }, { "-padx", "14" }, { "-pady", b.pady }, { "-ipady", b.ipady } });
    }
    expect_look(controls[11], "note",
        { { "-text", "Preview is low-res for speed.\nApply writes to full resolution." }, { "-fg", QUIET_TEXT }, { "-bg", PANEL_BG }, { "-justify", "left" },
            { "-font", "8 normal" } },
        { { "-anchor", "w" }, { "-padx", "14" }, { "-pady", "14" } });
}

// On each small screen the windows are cut to what the screen shows, and their least size with them:
// the crop window's result boxes shrink so that the photo's box stays in the window.
TEST_F(CropWindowLook, EachWindowIsCutToTheSmallScreensAndItsResultBoxesWithIt)
{
    for (const Screen& screen : reach_screens()) {
        // Adds the screen's name to each failure inside the loop, since the same checks run on
        // each screen.
        SCOPED_TRACE(screen.name);
        tk::Toplevel parent = parent_on(screen);
        // The helper can only record a missing display or a wrong width. Going on would measure
        // windows on some other screen, so the test stops here, without trying the screens that
        // follow.
        if (HasFailure())
            return;
        const ScreenSizes* sizes = sizes_for(parent);
        if (!sizes)
            return;

        // Opened from the parent and not from the host, which is what puts the studio on the
        // screen being tested.
        auto* studio = tk::open_window<ManualCropWorkspace>(parent, nullptr);
        ASSERT_NE(studio, nullptr);
        // Kept as a copy, not as a reference like in the tests above, because the window is
        // destroyed further down and the handle is needed up to then.
        const tk::Toplevel crop_window = studio->window();
        expect_window_size(crop_window, sizes->crop, sizes->crop_least, "crop window");
        const std::vector<tk::Widget> results = children_of(parent_of(found(crop_window, "CROP RESULTS")));
        ASSERT_EQ(results.size(), 4u);
        // Starts at 1, as the column's title is the first child.
        for (std::size_t i = 1; i < 4; ++i)
            EXPECT_EQ(results[i].cget("-height"), std::to_string(sizes->result_box)) << "result box " << i;
        // The positions read below are right only after Tk has finished its layout.
        tk::update();
        const tk::Widget& photo_box = results[3];
        // Both edges are measured from the top of the screen, so they can be compared although the
        // box lies several frames deep. The photo's box is the lowest of the three, so if it fits,
        // the two above it do too.
        EXPECT_LE(photo_box.root_y() + photo_box.height(), crop_window.root_y() + crop_window.height()) << "the photo's box stays in the window";

        // The crop window is the parent here, as it is in use, so the enhancer's size is checked
        // on the same small screen.
        auto* enhancer = tk::open_window<PhotoEnhancer>(crop_window, imaging::Image(300, 380, imaging::Mode::RGB), [](imaging::Image) {});
        ASSERT_NE(enhancer, nullptr);
        expect_window_size(enhancer->window(), sizes->enhancer, sizes->enhancer_least, "enhancer");
        // Taken down from the inside out: in Tk a destroyed window takes its children with it, so
        // the enhancer goes before the crop window it was opened from.
        enhancer->window().destroy();
        crop_window.destroy();
        // On the tests' own screen the parent is the host, which the next round and the fixture
        // still need. Only a window made for this screen is destroyed.
        if (parent.path() != host().path())
            parent.destroy();
        pump();
    }
}

} // namespace
