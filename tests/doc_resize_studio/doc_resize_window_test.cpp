// The document resizer's window on a real screen: opened from the main window, fed through the
// dialog double, cropped with real mouse events, and its exports read back with the imaging layer.
#include "doc_resize_studio/doc_resize_workspace.hpp"

#include "../workspaces/main_window_fixture.hpp"
#include "doc_resize_studio/doc_edit.hpp"
#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "main/resources.hpp"
#include "pdf/document.hpp"
#include "tk/zoom_view.hpp"
#include "window_icon.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using namespace workspace_testing;
using doc_resize::DocumentResizeStudio;

// Every resizer window carries this same title, so it finds the windows as a group but cannot tell
// one from another.
const std::string kTitle = "Kestrolane - Document Resizer";

// Returns the windows in the order the widget tree is walked, which lets a test close one and
// check that the other stays.
std::vector<tk::Toplevel> resizer_windows()
{
    std::vector<tk::Toplevel> found;
    // The class is tested first because `wm title` is an error in Tk for a widget that is not a
    // toplevel; the short circuit keeps the call from being made on buttons and frames.
    for (const tk::Widget& widget : descendants(tk::root()))
        if (widget.widget_class() == "Toplevel" && tk::call_text({ "wm", "title", widget.path() }) == kTitle)
            found.push_back(widget.as<tk::Toplevel>());
    return found;
}

// Two pages of 240 × 320 points (600 × 800 pixels as rendered), the second one red.
std::string two_page_pdf(const pdf_fixtures::TempDir& dir)
{
    pdf_fixtures::Page first;
    first.media_box = { 0, 0, 240, 320 };
    first.fills.push_back({ { 20, 20, 120, 120 }, 0, 0, 1 });
    // The copy keeps the media box, so both pages have the same size and a page change shows in
    // the content and the page index, not in the dimensions.
    pdf_fixtures::Page second = first;
    second.fills = { { { 0, 0, 240, 320 }, 1, 0, 0 } };
    const auto path = dir.path() / "scan.pdf";
    pdf_fixtures::write_file(path, pdf_fixtures::build_pdf({ first, second }));
    return path.string();
}

// Reads the whole file in binary mode. The empty braces stand for the end-of-stream iterator, and
// a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Coordinates are relative to the canvas, not to the screen or the page. Tk handles a generated
// event before the call returns, but redraws left for idle time need a `pump()` before the canvas
// is looked at.
void mouse(const tk::Widget& canvas, const char* event, int x, int y)
{
    tk::call({ "event", "generate", canvas.path(), event, "-x", x, "-y", y });
}

// Every flat button of the resizer: white bold 9-point text on its colour, which stays under the
// pointer, no border, the hand, and 10 by 8 px round the text.
testing_support::OptionValues flat_button_look(const char* colour, int width)
{
    return { { "-font", "9 bold" }, { "-fg", "white" }, { "-activeforeground", "white" }, { "-bg", colour }, { "-activebackground", colour },
        { "-relief", "flat" }, { "-bd", "0" }, { "-cursor", "hand2" }, { "-padx", "10" }, { "-pady", "8" }, { "-width", std::to_string(width) } };
}

// Opens one resizer for each test and drives it by button text, queued dialog answers and
// generated events. The studio belongs to its window and goes with it, so `m_studio` is a borrowed
// pointer: a test that closes the window must set it to null and not use `win()` again.
class DocResizeWindow : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        // A fatal failure or a skip in the base set-up only returns from that function, so it has
        // to be asked about here before a window is opened on a screen that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_studio = tk::open_window<DocumentResizeStudio>(host());
        ASSERT_NE(m_studio, nullptr);
        // The view fits itself once its window has a size. On a busy machine the window can map
        // late: wait for it, so that no fit is still to come once a test opens a document.
        ASSERT_TRUE(pump_until([this] { return tk::call_text({ "winfo", "viewable", win().path() }) == "1"; }));
        // Gives the first fit time to run. Otherwise it could come in the middle of a test and
        // change a zoom or origin that the test has already read.
        pump_for(300);
    }
    const tk::Toplevel& win() const { return m_studio->window(); }
    void load(const std::string& path)
    {
        // The answer is queued before the press because the file dialog is asked for, and
        // answered, while the press is being handled. The pump afterwards leaves time for the page
        // to be drawn and fitted.
        dialogs().answer_file(path);
        press(win(), "▣\nOPEN");
        pump_for(250);
    }
    // Gives the size of the page with its edits applied, or an empty size when no document is
    // loaded, so tests can compare without checking for null.
    imaging::Size working_size() const
    {
        const imaging::Image* working = m_studio->session().working();
        return working ? imaging::Size { working->width(), working->height() } : imaging::Size {};
    }
    // Keeps the order of the widget tree. Callers rely on it: in the resize dialog the first entry
    // is the width and the second the height.
    static std::vector<tk::Widget> widgets_of_class(const tk::Widget& top, const std::string& widget_class)
    {
        std::vector<tk::Widget> found;
        for (const tk::Widget& widget : descendants(top))
            if (widget.widget_class() == widget_class)
                found.push_back(widget);
        return found;
    }
    // The choice in a combo box as the operator makes it: the entry, then the selection event.
    static void choose(const tk::Combobox& combo, const std::string& value)
    {
        const std::vector<std::string> values = combo.values();
        const auto found = std::find(values.begin(), values.end(), value);
        ASSERT_NE(found, values.end()) << value;
        // Setting the index from code does not raise the selection event in Tk, so it is generated
        // by hand. Without it the box would show the new value while the studio went on with the
        // old one.
        combo.set_current(static_cast<int>(found - values.begin()));
        tk::call({ "event", "generate", combo.path(), "<<ComboboxSelected>>" });
        pump();
    }
    tk::Combobox output_combo() const
    {
        // The page, output and unit selectors are all of this class, so the output box is
        // recognised by its exact list of values.
        for (const tk::Widget& combo : widgets_of_class(win(), "TCombobox"))
            if (combo.as<tk::Combobox>().values() == std::vector<std::string> { "JPG", "PNG", "PDF" })
                return combo.as<tk::Combobox>();
        // ASSERT macros return without a value and cannot be used in a function that returns a
        // widget; this records the failure and lets an empty combo box go back.
        ADD_FAILURE() << "no output box";
        return {};
    }
    tk::Widget dpi_field() const
    {
        // The DPI field is the window's only spinbox. A second one would make this lookup
        // ambiguous, which is why the count is checked.
        const std::vector<tk::Widget> spinboxes = widgets_of_class(win(), "TSpinbox");
        EXPECT_EQ(spinboxes.size(), 1u);
        return spinboxes.empty() ? tk::Widget {} : spinboxes.front();
    }
    // The exact resize as the operator asks it, the aspect ratio let go.
    void resize_to(int width, int height)
    {
        // Needs a loaded document; without one the button only brings up a warning and the dialog
        // is not found.
        press(win(), "↔\nRESIZE");
        pump();
        tk::Toplevel dialog = window_titled("Kestrolane - Resize Document");
        ASSERT_FALSE(dialog.empty());
        std::vector<tk::Widget> entries = widgets_of_class(dialog, "TEntry");
        ASSERT_EQ(entries.size(), 2u);
        // The box starts ticked, so one press clears it. It must be cleared before the sides are
        // typed, for with the ratio kept a 600 × 800 page could not become 321 × 123.
        press(dialog, "✓ Maintain aspect ratio");
        type_into(entries[0], std::to_string(width));
        type_into(entries[1], std::to_string(height));
        press(dialog, "✓ APPLY");
        pump();
        ASSERT_EQ(working_size(), (imaging::Size { width, height }));
    }

    pdf_fixtures::TempDir m_dir;
    DocumentResizeStudio* m_studio = nullptr;
};

TEST_F(DocResizeWindow, StartsEmptyAndRefusesEditsWithoutADocument)
{
    EXPECT_EQ(m_studio->status(), "Ready • Open a PDF / JPG / PNG document");
    EXPECT_EQ(tk::call_text({ "wm", "minsize", win().path() }), "1050 680");
    // The default place can be checked exactly only on a screen of known size: (1366 - 1280) / 2 =
    // 43 and (768 - 688) / 2 = 40, the window centred both ways.
    if (win().screen_width() == 1366 && win().screen_height() == 768) {
        EXPECT_EQ(win().geometry(), "1280x688+43+40");
    }
    for (const char* text : { "▣", "DOC RESIZE", "FIT", "No document loaded", "✕ Close", "✓ Keep ratio" })
        EXPECT_FALSE(find_by_text(win(), text).empty()) << text;

    // Crop answers in the status line alone while resize and save each raise a message box, so the
    // three presses leave exactly two boxes, in the order of the presses.
    press(win(), "✂\nCROP");
    EXPECT_EQ(m_studio->status(), "Open a document first.");
    EXPECT_FALSE(m_studio->crop_enabled());
    press(win(), "↔\nRESIZE");
    press(win(), "▣\nSAVE");
    const auto boxes = message_boxes(dialogs().calls());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title + "|" + boxes[0].text, "Resize|Open a document first.");
    EXPECT_EQ(boxes[1].title + "|" + boxes[1].text, "Save|Open a document first.");

    // Zooming without a page changes nothing.
    press(win(), "+");
    // The zoom has to stay at exactly 1.0, since a step taken without a page would carry over to
    // the first document opened.
    EXPECT_EQ(m_studio->zoom(), 1.0);
}

// A window wide enough for the header's buttons but not for its title as well (as where Windows' wider
// buttons meet a 1280 screen): the title gives way, and every button keeps its whole width.
TEST_F(DocResizeWindow, ANarrowWindowCutsTheTitleNeverAButton)
{
    const tk::Widget toolbar(tk::call_text({ "winfo", "parent", find_by_text(win(), "▣\nOPEN").path() }));
    // Adds up the width the buttons ask for: the toolbar, the close button and the close button's
    // 18 px of padding on either side.
    const int buttons = toolbar.req_width() + find_by_text(win(), "✕ Close").req_width() + 2 * 18;
    // The window's own minimum of 1050 px could stop it from becoming as narrow as this test
    // needs, so the minimum is lowered first.
    tk::call({ "wm", "minsize", win().path(), 600, 400 });
    // Leaves 40 px beside the buttons. The brand's padding alone takes 18 + 16 = 34 of them, so
    // the title cannot fit and something has to be cut.
    win().geometry(std::to_string(buttons + 40) + "x700");
    pump();
    tk::update();
    const int right = win().root_x() + win().width();
    for (const char* text : { "▣\nOPEN", "PDF →\nJPG/PNG", "JPG/PNG →\nPDF", "PHOTO/SIGN\nCROP", "▣\nSAVE", "✂\nCROP", "↔\nRESIZE",
             "↻\nROTATE", "↺\nRESET", "⊠\nCLEAR", "✕ Close" }) {
        tk::Widget button = find_by_text(win(), text);
        ASSERT_FALSE(button.empty()) << text;
        // A widget squeezed by the packer is narrower than the width it asked for. The two checks
        // after this one also catch a button of full width that lies partly outside the window.
        EXPECT_EQ(button.width(), button.req_width()) << text;
        EXPECT_GE(button.root_x(), win().root_x()) << text;
        EXPECT_LE(button.root_x() + button.width(), right) << text;
    }
}

// The bands, fonts, colours and placing of the window as designed; at the least window size the fixed
// bands keep their heights and the canvas has what is left.
TEST_F(DocResizeWindow, EachBandAndControlTakesItsDesignedLook)
{
    // The bands come back in packing order, which for bands stacked from the top is also their
    // order on screen. The references taken below point into this vector, so it has to outlive
    // them.
    const std::vector<tk::Widget> bands = managed_by("pack", win());
    ASSERT_EQ(bands.size(), 5u);
    const tk::Widget &top = bands[0], &legal = bands[1], &controls = bands[2], &viewer = bands[3], &bottom = bands[4];
    expect_look(top, "header", { { "-bg", "#f3f6fb" }, { "-height", "84" } }, { { "-side", "top" }, { "-fill", "x" } });
    expect_look(legal, "notice bar", { { "-bg", "#781b25" }, { "-height", "31" } }, { { "-side", "top" }, { "-fill", "x" } });
    expect_look(controls, "control strip", { { "-bg", "#14233b" }, { "-height", "72" } },
        { { "-side", "top" }, { "-fill", "x" }, { "-padx", "8" }, { "-pady", "8 5" } });
    expect_look(viewer, "view area", { { "-bg", "#06101c" }, { "-bd", "0" } },
        { { "-side", "top" }, { "-fill", "both" }, { "-expand", "1" }, { "-padx", "8" }, { "-pady", "0 6" } });
    expect_look(bottom, "status bar", { { "-bg", "#1b2d49" }, { "-height", "32" } }, { { "-side", "top" }, { "-fill", "x" }, { "-padx", "8" } });

    // Header. The toolbar stands against the close button, so that a narrow window cuts the title.
    const tk::Widget title = find_by_text(win(), "DOC RESIZE");
    // The frames carry no text to be found by, so each is reached as the parent of a label or
    // button that does.
    const tk::Widget brand(tk::call_text({ "winfo", "parent", title.path() }));
    const tk::Widget toolbar(tk::call_text({ "winfo", "parent", find_by_text(win(), "▣\nOPEN").path() }));
    expect_look(brand, "brand", { { "-bg", "#f3f6fb" } }, { { "-side", "left" }, { "-padx", "18 16" } });
    expect_look(find_by_text(brand, "▣"), "mark", { { "-font", "27 bold" }, { "-fg", "#2563eb" }, { "-bg", "#f3f6fb" } },
        { { "-side", "left" }, { "-padx", "0 10" } });
    expect_look(title, "title", { { "-font", "18 bold" }, { "-fg", "#172033" }, { "-bg", "#f3f6fb" } }, { { "-side", "left" }, { "-padx", "0" } });
    expect_look(toolbar, "toolbar", { { "-bg", "#f3f6fb" } }, { { "-side", "right" }, { "-fill", "y" }, { "-pady", "10" } });
    struct ToolButton {
        const char* text;
        const char* colour;
    };
    // The order matters as much as the colours: entry i is compared with the i-th button packed in
    // the toolbar, so a new button has to be added here at its own place.
    const ToolButton tools[] = { { "▣\nOPEN", "#2563eb" }, { "PDF →\nJPG/PNG", "#2563eb" }, { "JPG/PNG →\nPDF", "#06b6d4" },
        { "PHOTO/SIGN\nCROP", "#f59e0b" }, { "▣\nSAVE", "#10b981" }, { "✂\nCROP", "#f59e0b" }, { "↔\nRESIZE", "#2563eb" },
        { "↻\nROTATE", "#475569" }, { "↺\nRESET", "#475569" }, { "⊠\nCLEAR", "#ef4444" } };
    const std::vector<tk::Widget> toolbar_buttons = managed_by("pack", toolbar);
    ASSERT_EQ(toolbar_buttons.size(), std::size(tools));
    for (std::size_t i = 0; i < std::size(tools); ++i) {
        EXPECT_EQ(toolbar_buttons[i].cget("-text"), tools[i].text) << "toolbar button " << i;
        expect_look(toolbar_buttons[i], tools[i].text, flat_button_look(tools[i].colour, 9), { { "-side", "left" }, { "-padx", "2" }, { "-fill", "y" } });
    }
    expect_look(find_by_text(top, "✕ Close"), "close button", flat_button_look("#334155", 9),
        { { "-side", "right" }, { "-padx", "18" }, { "-pady", "10" }, { "-fill", "y" } });

    const std::vector<tk::Widget> notice = managed_by("pack", legal);
    ASSERT_EQ(notice.size(), 1u);
    // Only the start of the notice is compared; `rfind` with position 0 can match nowhere but at
    // the beginning, so the rest may be worded freely.
    EXPECT_EQ(notice[0].cget("-text").rfind("⚠ LEGAL NOTICE: Kestrolane is a local document utility", 0), 0u);
    expect_look(notice[0], "notice", { { "-font", "8 bold" }, { "-fg", "#ffe4e6" }, { "-bg", "#781b25" }, { "-anchor", "w" } },
        { { "-fill", "x" }, { "-padx", "12" } });

    // Control strip: captions over controls, the file name's column taking the spare width.
    struct Caption {
        int column;
        const char* text;
        const char* font;
        const char* padx;
    };
    // Column 5 is left out because the keep-ratio box explains itself, and "Target" differs from
    // the rest in both font and padding.
    for (const Caption& c : { Caption { 0, "DOCUMENT", "7 bold", "5" }, Caption { 1, "PAGE", "7 bold", "5" }, Caption { 2, "OUTPUT", "7 bold", "5" },
             Caption { 3, "WIDTH", "7 bold", "5" }, Caption { 4, "HEIGHT", "7 bold", "5" }, Caption { 6, "DPI", "7 bold", "5" },
             Caption { 7, "Target", "8 bold", "10 2" } })
        expect_look(grid_cell(controls, 0, c.column), c.text, { { "-text", c.text }, { "-font", c.font }, { "-fg", "#94a3b8" }, { "-bg", "#14233b" } },
            { { "-padx", c.padx }, { "-sticky", "w" } });
    EXPECT_TRUE(grid_cell(controls, 0, 5).empty()) << "the keep-ratio box has no caption";
    expect_look(grid_cell(controls, 1, 0), "file label",
        { { "-text", "No document loaded" }, { "-font", "8 bold" }, { "-fg", "#38bdf8" }, { "-bg", "#14233b" }, { "-anchor", "w" } },
        { { "-padx", "12 8" }, { "-sticky", "w" } });
    expect_look(grid_cell(controls, 1, 1), "page selector", { { "-state", "readonly" }, { "-width", "10" } }, { { "-padx", "5" }, { "-sticky", "w" } });
    expect_look(grid_cell(controls, 1, 2), "output selector", { { "-state", "readonly" }, { "-width", "8" }, { "-values", "JPG PNG PDF" } },
        { { "-padx", "5" }, { "-sticky", "w" } });
    for (int column : { 3, 4 })
        expect_look(grid_cell(controls, 1, column), column == 3 ? "width field" : "height field", { { "-width", "9" } },
            { { "-padx", "4" }, { "-sticky", "" } });
    expect_look(grid_cell(controls, 1, 5), "keep-ratio box",
        { { "-text", "✓ Keep ratio" }, { "-font", "8 bold" }, { "-fg", "#f8fafc" }, { "-bg", "#14233b" }, { "-selectcolor", "#1b2d49" },
            { "-activebackground", "#14233b" }, { "-activeforeground", "#f8fafc" } },
        { { "-padx", "8" }, { "-sticky", "" } });
    const tk::Widget dpi = grid_cell(controls, 1, 6);
    expect_look(dpi, "DPI field", { { "-width", "7" } }, { { "-padx", "4" }, { "-sticky", "" } });
    // The limits are compared as numbers, because Tk may write the same value as "72" or "72.0".
    EXPECT_EQ(std::stod(dpi.cget("-from")), 72.0);
    EXPECT_EQ(std::stod(dpi.cget("-to")), 1200.0);
    EXPECT_EQ(std::stod(dpi.cget("-increment")), 1.0);
    const tk::Widget target = grid_cell(controls, 1, 7);
    expect_look(target, "target frame", { { "-bg", "#14233b" } }, { { "-padx", "4" }, { "-sticky", "w" } });
    const std::vector<tk::Widget> target_parts = managed_by("pack", target);
    // The size entry and its unit share one grid cell through a frame, so they are looked up by
    // packing order and not by grid column.
    ASSERT_EQ(target_parts.size(), 2u);
    expect_look(target_parts[0], "target size", { { "-width", "7" } }, { { "-side", "left" }, { "-padx", "0" } });
    expect_look(target_parts[1], "target unit", { { "-state", "readonly" }, { "-width", "4" }, { "-values", "KB MB" } },
        { { "-side", "left" }, { "-padx", "3 0" } });
    // Only a column with weight grows with the window. With the whole weight on column 0, a wider
    // window gives more room to a long file name and leaves the fields where they are.
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ(tk::call_text({ "grid", "columnconfigure", controls.path(), column, "-weight" }), column == 0 ? "1" : "0") << column;

    // View area: the zoom bar over the canvas.
    const std::vector<tk::Widget> view_parts = managed_by("pack", viewer);
    ASSERT_EQ(view_parts.size(), 2u);
    expect_look(view_parts[0], "zoom bar", { { "-bg", "#1b2d49" }, { "-height", "43" } }, { { "-side", "top" }, { "-fill", "x" } });
    const std::vector<tk::Widget> zoom_bar = managed_by("pack", view_parts[0]);
    ASSERT_EQ(zoom_bar.size(), 5u);
    expect_look(zoom_bar[0], "minus", flat_button_look("#334155", 4), { { "-side", "left" }, { "-padx", "8 2" }, { "-pady", "5" } });
    EXPECT_EQ(zoom_bar[0].cget("-text"), "−");
    expect_look(zoom_bar[1], "zoom label", { { "-text", "FIT" }, { "-font", "9 bold" }, { "-fg", "#38bdf8" }, { "-bg", "#1b2d49" }, { "-width", "8" } },
        { { "-side", "left" }, { "-padx", "0" } });
    expect_look(zoom_bar[2], "plus", flat_button_look("#334155", 4), { { "-side", "left" }, { "-padx", "2" }, { "-pady", "5" } });
    EXPECT_EQ(zoom_bar[2].cget("-text"), "+");
    expect_look(zoom_bar[3], "fit", flat_button_look("#475569", 5), { { "-side", "left" }, { "-padx", "6" }, { "-pady", "5" } });
    EXPECT_EQ(zoom_bar[3].cget("-text"), "FIT");
    expect_look(zoom_bar[4], "info line", { { "-text", "No document loaded" }, { "-font", "8 bold" }, { "-fg", "#94a3b8" }, { "-bg", "#1b2d49" } },
        { { "-side", "right" }, { "-padx", "12" } });
    expect_look(view_parts[1], "canvas", { { "-bg", "#06101c" }, { "-highlightthickness", "0" }, { "-cursor", "crosshair" } },
        { { "-fill", "both" }, { "-expand", "1" }, { "-padx", "8" }, { "-pady", "8" } });

    const std::vector<tk::Widget> status_parts = managed_by("pack", bottom);
    ASSERT_EQ(status_parts.size(), 2u);
    expect_look(status_parts[0], "status line",
        { { "-text", "Ready • Open a PDF / JPG / PNG document" }, { "-font", "8 normal" }, { "-fg", "#cbd5e1" }, { "-bg", "#1b2d49" }, { "-anchor", "w" } },
        { { "-side", "left" }, { "-fill", "x" }, { "-expand", "1" }, { "-padx", "10" } });
    expect_look(status_parts[1], "page count", { { "-text", "0 page(s)" }, { "-font", "8 bold" }, { "-fg", "#38bdf8" }, { "-bg", "#1b2d49" } },
        { { "-side", "right" }, { "-padx", "10" } });

    // At 1050 x 680 the header (84), the notice bar (31), the control strip (72, 8 above and 5 below),
    // the view area's 6 below, the zoom bar (43) and the status bar (32) leave the canvas, 8 px in
    // from each side, 1050 - 4 * 8 = 1018 by 680 - 84 - 31 - 85 - 6 - 32 - 43 - 16 = 383.
    win().geometry("1050x680");
    pump();
    tk::update();
    struct Band {
        const char* what;
        const tk::Widget& band;
        int y;
        int height;
    };
    // Each y adds up what lies above: 84 + 31 + 8 = 123 for the control strip, 123 + 72 + 5 = 200
    // for the view area, and 680 - 32 = 648 for the status bar. The zoom bar's y is 0 because
    // `winfo y` counts from the parent, here the view area.
    for (const Band& b : { Band { "header", top, 0, 84 }, Band { "notice bar", legal, 84, 31 }, Band { "control strip", controls, 123, 72 },
             Band { "view area", viewer, 200, 442 }, Band { "zoom bar", view_parts[0], 0, 43 }, Band { "status bar", bottom, 648, 32 } }) {
        EXPECT_EQ(std::stoi(tk::call_text({ "winfo", "y", b.band.path() })), b.y) << b.what;
        EXPECT_EQ(b.band.height(), b.height) << b.what;
    }
    EXPECT_EQ(m_studio->canvas().width(), 1018);
    EXPECT_EQ(m_studio->canvas().height(), 383);
}

// Follows one PDF from the open dialog to the screen: the file types offered, the status, name and
// page count shown, the selector filled, and then another page chosen.
TEST_F(DocResizeWindow, APdfOpensOnItsFirstPageAndThePageComboChoosesAnother)
{
    load(two_page_pdf(m_dir));
    ASSERT_TRUE(m_studio->session().loaded()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    const DialogCall& open = dialogs().calls().at(0);
    EXPECT_EQ(open.title, "Open PDF / JPG / PNG");
    ASSERT_EQ(open.file_options.file_types.size(), 3u);
    EXPECT_EQ(m_studio->status(), "Loaded • 2 page(s) • Source file remains unchanged");
    EXPECT_FALSE(find_by_text(win(), "scan.pdf").empty());
    EXPECT_FALSE(find_by_text(win(), "2 page(s)").empty());
    // The working page is in rendered pixels, not points: 240 × 2.5 = 600 and 320 × 2.5 = 800.
    EXPECT_EQ(working_size(), (imaging::Size { 600, 800 }));
    EXPECT_EQ(m_studio->page_combo().values(), (std::vector<std::string> { "Page 1", "Page 2" }));

    // The page choice, as the operator makes it: the combo box's selection event.
    choose(m_studio->page_combo(), "Page 2");
    EXPECT_EQ(m_studio->status(), "Page 2 selected • Source preserved");
    EXPECT_EQ(m_studio->session().page_index(), 1);
}

// Takes one crop through press, motion and release, and compares the result with `crop_selection`
// fed with the same corners, origin, zoom and page size. The window and that function must agree
// on how canvas pixels map to page pixels.
TEST_F(DocResizeWindow, ACropIsADragInCropModeMeasuredAgainstTheLastRender)
{
    load(two_page_pdf(m_dir));
    ASSERT_TRUE(m_studio->session().loaded());
    choose(m_studio->page_combo(), "Page 2");

    // Without crop mode a drag does nothing.
    const tk::Canvas& canvas = m_studio->canvas();
    mouse(canvas, "<ButtonPress-1>", 200, 50);
    mouse(canvas, "<ButtonRelease-1>", 400, 300);
    EXPECT_EQ(working_size(), (imaging::Size { 600, 800 }));

    // A crop by real mouse events, measured against the last render's origin and zoom.
    press(win(), "✂\nCROP");
    EXPECT_EQ(m_studio->status(), "Crop mode • Drag a rectangle on the page");
    // Origin and zoom are read after crop mode is on and before the drag, so they describe the
    // very drawing the drag is made over.
    const auto [ox, oy] = m_studio->origin();
    const double zoom = m_studio->zoom();
    EXPECT_GT(zoom, 0.05);
    // The corners are offset from the page's origin, so the drag starts on the page wherever the
    // canvas centres it. It spans 220 × 260 canvas pixels; at a zoom of 0.5 that would select 440
    // × 520 page pixels.
    const int x1 = ox + 30, y1 = oy + 40, x2 = ox + 250, y2 = oy + 300;
    mouse(canvas, "<ButtonPress-1>", x1, y1);
    mouse(canvas, "<B1-Motion>", x2, y2);
    pump();
    std::vector<CanvasItem> bands;
    for (const CanvasItem& item : canvas_items(canvas))
        if (item.type == "rectangle")
            bands.push_back(item);
    ASSERT_EQ(bands.size(), 1u) << "the rubber band is drawn while dragging";
    // The band is kept in canvas coordinates, exactly where the pointer went, and is not snapped
    // to page pixels.
    EXPECT_EQ(bands[0].coords, (std::vector<double> { double(x1), double(y1), double(x2), double(y2) }));
    for (const auto& [option, value] : { std::pair { "-outline", "#f59e0b" }, std::pair { "-width", "2.0" }, std::pair { "-dash", "7 4" } })
        EXPECT_EQ(canvas.itemcget(bands[0].id, option), value) << "the band's " << option;
    save_screenshot(win(), "doc_resize_crop_drag");
    mouse(canvas, "<ButtonRelease-1>", x2, y2);
    pump();
    const auto expected = doc_resize::crop_selection(x1, y1, x2, y2, { double(ox), double(oy), zoom }, { 600, 800 });
    ASSERT_TRUE(expected);
    EXPECT_EQ(working_size(), (imaging::Size { expected->width(), expected->height() }));
    EXPECT_EQ(m_studio->status(), "Crop applied • " + std::to_string(expected->width()) + " × " + std::to_string(expected->height()) + "px");
    // A crop that succeeds switches crop mode off, so the next drag cannot cut the page again by
    // accident.
    EXPECT_FALSE(m_studio->crop_enabled());

    // A tiny drag is refused and crop mode stays on.
    press(win(), "✂\nCROP");
    // The crop changed the page's size and with it the fit, so the earlier origin no longer holds
    // and has to be read again.
    const auto [ox2, oy2] = m_studio->origin();
    mouse(canvas, "<ButtonPress-1>", ox2 + 5, oy2 + 5);
    mouse(canvas, "<ButtonRelease-1>", ox2 + 6, oy2 + 6);
    EXPECT_EQ(m_studio->status(), "Selection too small.");
    EXPECT_TRUE(m_studio->crop_enabled());
}

// The page is first given two different sides, so that a quarter turn shows as swapped dimensions;
// a square page would look the same after no turn at all.
TEST_F(DocResizeWindow, RotateTurnsTheWorkingPageAQuarter)
{
    load(two_page_pdf(m_dir));
    ASSERT_TRUE(m_studio->session().loaded());
    resize_to(321, 123);
    press(win(), "↻\nROTATE");
    EXPECT_EQ(m_studio->status(), "Rotated 90°");
    EXPECT_EQ(working_size(), (imaging::Size { 123, 321 }));
}

// Exact resize: a refused value keeps the dialog open, a good one applies and closes it.
TEST_F(DocResizeWindow, TheExactResizeDialogKeepsARefusedValueAndAppliesAGoodOne)
{
    load(two_page_pdf(m_dir));
    ASSERT_TRUE(m_studio->session().loaded());
    press(win(), "↔\nRESIZE");
    pump();
    tk::Toplevel dialog = window_titled("Kestrolane - Resize Document");
    ASSERT_FALSE(dialog.empty());
    // The dialog holds the grab, so while it is open the operator cannot change the page behind
    // it.
    EXPECT_EQ(tk::grab_current().path(), dialog.path());
    std::vector<tk::Widget> entries = widgets_of_class(dialog, "TEntry");
    ASSERT_EQ(entries.size(), 2u);
    save_screenshot(dialog, "doc_resize_exact_resize_dialog");
    // 520 x 300 in the middle of the 1366 x 768 screen; its look from top to bottom.
    EXPECT_EQ(tk::call_text({ "wm", "geometry", dialog.path() }), "520x300+423+234");
    EXPECT_EQ(dialog.cget("-bg"), "#f3f6fb");
    const std::vector<tk::Widget> rows = managed_by("pack", dialog);
    ASSERT_EQ(rows.size(), 5u);
    expect_look(rows[0], "heading", { { "-text", "RESIZE DOCUMENT" }, { "-font", "16 bold" }, { "-fg", "#172033" }, { "-bg", "#f3f6fb" } },
        { { "-pady", "18 3" } });
    expect_look(rows[1], "hint",
        { { "-text", "Set exact pixel dimensions. Keep ratio is optional." }, { "-font", "9 normal" }, { "-fg", "#64748b" }, { "-bg", "#f3f6fb" } },
        { { "-pady", "0 15" } });
    expect_look(rows[2], "fields", { { "-bg", "#f3f6fb" } }, { { "-padx", "0" }, { "-pady", "0" } });
    expect_look(grid_cell(rows[2], 0, 0), "width caption", { { "-text", "Width (px)" } }, { { "-padx", "8" } });
    expect_look(grid_cell(rows[2], 0, 1), "height caption", { { "-text", "Height (px)" } }, { { "-padx", "8" } });
    for (int column : { 0, 1 })
        expect_look(grid_cell(rows[2], 1, column), column ? "height entry" : "width entry", { { "-width", "15" } }, { { "-padx", "8" }, { "-pady", "6" } });
    expect_look(rows[3], "keep ratio",
        { { "-text", "✓ Maintain aspect ratio" }, { "-font", "9 bold" }, { "-fg", "#172033" }, { "-bg", "#f3f6fb" }, { "-activebackground", "#f3f6fb" } },
        { { "-pady", "6" } });
    expect_look(rows[4], "button row", { { "-bg", "#f3f6fb" } }, { { "-pady", "15" } });
    const std::vector<tk::Widget> buttons = managed_by("pack", rows[4]);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].cget("-text"), "✓ APPLY");
    EXPECT_EQ(buttons[1].cget("-text"), "CANCEL");
    expect_look(buttons[0], "apply", flat_button_look("#2563eb", 12), { { "-side", "left" }, { "-padx", "5" } });
    expect_look(buttons[1], "cancel", flat_button_look("#64748b", 12), { { "-side", "left" }, { "-padx", "5" } });
    // Zero is a number but not a possible width. The dialog has to survive the refusal, and the
    // same entries are then used again for the good values.
    type_into(entries[0], "0");
    press(dialog, "✓ APPLY");
    ASSERT_TRUE(dialog.exists());
    EXPECT_EQ(dialogs().calls().back().title + "|" + dialogs().calls().back().text, "Resize|Enter valid width and height.");
    press(dialog, "✓ Maintain aspect ratio"); // off: both typed sides count
    type_into(entries[0], "321");
    type_into(entries[1], "123");
    press(dialog, "✓ APPLY");
    pump();
    EXPECT_FALSE(dialog.exists());
    EXPECT_EQ(working_size(), (imaging::Size { 321, 123 }));
    EXPECT_EQ(m_studio->status(), "Resized • 321 × 123px");
}

// Exports through the save dialog in each format the output box offers, each read back.
TEST_F(DocResizeWindow, EachOutputFormatIsSavedAtTheDpiTypedAndReadsBack)
{
    load(two_page_pdf(m_dir));
    ASSERT_TRUE(m_studio->session().loaded());
    // The odd size cannot be mistaken for the page's own 600 × 800: a file of these dimensions
    // proves that the edited page was exported and not the source.
    resize_to(321, 123);
    type_into(dpi_field(), "200");
    struct Format {
        const char* name;
        const char* extension;
        // Each format has its own way to be read back. An ASSERT inside one of these functions
        // leaves only that function, so the loop goes on with the next format.
        std::function<void(const std::string& path)> read_back;
    };
    const Format formats[] = {
        { "JPG", ".jpg",
            [](const std::string& path) {
                auto jpeg = imaging::decode_file(path);
                ASSERT_TRUE(jpeg.ok());
                EXPECT_EQ(jpeg->width(), 321);
                EXPECT_EQ(jpeg->height(), 123);
                auto jpeg_dpi = imaging::read_resolution(file_bytes(path));
                ASSERT_TRUE(jpeg_dpi.ok());
                EXPECT_NEAR(jpeg_dpi->x_dpi, 200, 0.5);
            } },
        { "PNG", ".png",
            [](const std::string& path) {
                auto png_dpi = imaging::read_resolution(file_bytes(path));
                ASSERT_TRUE(png_dpi.ok());
                EXPECT_NEAR(png_dpi->y_dpi, 200, 0.5);
                EXPECT_EQ(imaging::decode_file(path)->width(), 321);
            } },
        { "PDF", ".pdf",
            [](const std::string& path) {
                auto document = pdf::Document::open(path);
                ASSERT_TRUE(document.ok()) << document.message();
                ASSERT_EQ(document->page_count(), 1);
                // A PDF keeps the DPI only as its page size: 321 pixels at 200 DPI are 321 × 72 /
                // 200 = 115.56 points.
                EXPECT_NEAR(document->page_size(0)->width, 321 * 72.0 / 200, 0.01);
            } },
    };
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        choose(output_combo(), format.name);
        const std::string path = (m_dir.path() / (std::string("out") + format.extension)).string();
        // Cleared in each round so that index 0 is this round's save dialog and index 1 its
        // closing message.
        dialogs().clear();
        dialogs().answer_file(path);
        dialogs().answer_yes();
        press(win(), "▣\nSAVE");
        ASSERT_EQ(dialogs().calls().size(), 2u);
        // The suggested name is the source's stem with the extension of the chosen format,
        // whatever path the answer then gives.
        EXPECT_EQ(dialogs().calls()[0].file_options.initial_file, std::string("scan") + format.extension);
        EXPECT_EQ(dialogs().calls()[1].title + "|" + dialogs().calls()[1].text, "Export Complete|File saved successfully.\n\n" + path);
        EXPECT_EQ(m_studio->status(), std::string("Saved • out") + format.extension);
        format.read_back(path);
    }
}

// With a PDF loaded the conversion to an image asks for no file: it exports the edited page as JPG.
TEST_F(DocResizeWindow, WithAPdfLoadedTheConversionToAnImageSavesTheEditedPageAsJpg)
{
    load(two_page_pdf(m_dir));
    ASSERT_TRUE(m_studio->session().loaded());
    resize_to(321, 123);
    // The output box starts on another format, so the check for "JPG" further down shows that the
    // conversion changed it.
    choose(output_combo(), "PDF");
    const std::string converted = (m_dir.path() / "converted.jpg").string();
    dialogs().clear();
    dialogs().answer_file(converted);
    dialogs().answer_yes();
    press(win(), "PDF →\nJPG/PNG");
    ASSERT_FALSE(dialogs().calls().empty());
    // The first dialog is already the one for saving, which shows that the loaded PDF was taken
    // without asking for a source.
    EXPECT_EQ(dialogs().calls()[0].kind, DialogCall::Kind::SaveFile);
    EXPECT_EQ(output_combo().get(), "JPG");
    EXPECT_EQ(imaging::decode_file(converted)->height(), 123);

    // A DPI field without a number is the writer's failure, reported, and no file appears.
    type_into(dpi_field(), "abc");
    const std::string bad = (m_dir.path() / "bad.jpg").string();
    dialogs().clear();
    dialogs().answer_file(bad);
    dialogs().answer_yes();
    press(win(), "▣\nSAVE");
    EXPECT_EQ(dialogs().calls().back().title, "Save Error");
    EXPECT_FALSE(std::filesystem::exists(bad));
    // The status still names the last file that was really saved; the failed export must not
    // replace it.
    EXPECT_EQ(m_studio->status(), "Saved • converted.jpg");
}

// Reset and clear differ in how far they go: reset drops the edits and keeps the document, while
// clear leaves neither document nor canvas items.
TEST_F(DocResizeWindow, ResetRestoresTheUntouchedPageAndClearForgetsTheDocument)
{
    load(two_page_pdf(m_dir));
    ASSERT_TRUE(m_studio->session().loaded());
    resize_to(321, 123);
    press(win(), "↺\nRESET");
    EXPECT_EQ(working_size(), (imaging::Size { 600, 800 }));
    press(win(), "⊠\nCLEAR");
    EXPECT_FALSE(m_studio->session().loaded());
    EXPECT_TRUE(canvas_items(m_studio->canvas()).empty());
    EXPECT_EQ(m_studio->status(), "Cleared • Ready for a new document");
}

TEST_F(DocResizeWindow, ImageToPdfAndZoomByWheel)
{
    imaging::Image photo(90, 60, imaging::Mode::RGB);
    // The upper-case extension is deliberate: the source must be accepted whatever its case, and
    // the suggested name still ends in a lower-case ".pdf".
    const std::string path = (m_dir.path() / "photo.PNG").string();
    ASSERT_TRUE(imaging::save_png(photo, path).ok());

    const std::string out = (m_dir.path() / "photo.pdf").string();
    // The answers are used in the order they are queued, here the picture to open, the PDF to
    // write and the closing message. Queued the other way round, the output path would be opened
    // as the source.
    dialogs().answer_file(path);
    dialogs().answer_file(out);
    dialogs().answer_yes();
    press(win(), "JPG/PNG →\nPDF");
    pump();
    ASSERT_TRUE(std::filesystem::exists(out)) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    EXPECT_EQ(dialogs().calls()[1].file_options.initial_file, "photo.pdf");
    EXPECT_EQ(m_studio->output_var_ref().get(), "PDF");
    auto document = pdf::Document::open(out);
    ASSERT_TRUE(document.ok());
    // The DPI field was not touched, so its 300 applies: 60 pixels × 72 / 300 = 14.4 points.
    EXPECT_NEAR(document->page_size(0)->height, 60 * 72.0 / 300, 0.01);

    // A small page is fitted at the most 250 %; one wheel step away zooms by 1.08.
    press(win(), "FIT");
    EXPECT_DOUBLE_EQ(m_studio->zoom(), 2.5);
    // On X11 a wheel turn arrives as a press of button 4 or 5, and button 4 is the turn away from
    // the operator.
    tk::call({ "event", "generate", m_studio->canvas().path(), "<Button-4>", "-x", 10, "-y", 10 });
    pump();
    EXPECT_DOUBLE_EQ(m_studio->zoom(), 2.5 * 1.08);
    // 2.5 × 1.08 = 2.7, shown as a percentage. The minus button then multiplies by 0.85 instead of
    // undoing the wheel step, which gives 2.295.
    EXPECT_FALSE(find_by_text(win(), "270%").empty());
    press(win(), "−");
    EXPECT_DOUBLE_EQ(m_studio->zoom(), 2.5 * 1.08 * 0.85);
}

// A damaged image chosen for conversion ends with the load's error: the document still shown is not
// the one chosen, so no save dialog offers to write it as a PDF.
TEST_F(DocResizeWindow, ImageToPdfOfAnImageThatCannotBeOpenedConvertsNothing)
{
    // A good document is loaded first, because the danger lies in what is still shown: a
    // conversion that ignored the failed load would export this picture under the name of another.
    const std::string shown = (m_dir.path() / "shown.png").string();
    ASSERT_TRUE(imaging::save_png(imaging::Image(90, 60, imaging::Mode::RGB), shown).ok());
    load(shown);
    ASSERT_TRUE(m_studio->session().loaded());
    auto jpeg = imaging::encode_jpeg(imaging::Image(400, 300, imaging::Mode::RGB), { .quality = 90 });
    ASSERT_TRUE(jpeg.ok());
    const std::string cut = (m_dir.path() / "half downloaded.jpg").string();
    // Half the bytes leave an intact JPEG header with the picture cut off. The temporary stream is
    // closed at the end of the statement, so the file is complete on disk before the window opens
    // it.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size() / 2));

    dialogs().clear();
    // Only the choice of a source is answered. A save dialog would appear as a further call and
    // break the count of two below.
    dialogs().answer_file(cut);
    press(win(), "JPG/PNG →\nPDF");
    pump();
    const auto calls = dialogs().calls();
    ASSERT_EQ(calls.size(), 2u) << calls.back().title;
    EXPECT_EQ(calls[0].title, "Select Image");
    EXPECT_EQ(calls[1].title, "Cannot Open Document");
    EXPECT_EQ(m_studio->session().path(), shown);
    // The folder holds the shown picture and the cut one, both made by this test; a third entry
    // would be an exported file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 2) << "nothing written";
}

// A crop over the white margin of the page leaves nothing to save: the export says so before its dialog.
TEST_F(DocResizeWindow, ACropOverBlankPaperIsNotExported)
{
    load(two_page_pdf(m_dir)); // page 1: a blue square low on the left of a white 600 × 800 page
    ASSERT_TRUE(m_studio->session().loaded());
    press(win(), "✂\nCROP");
    const auto [ox, oy] = m_studio->origin();
    const double zoom = m_studio->zoom();
    // Turns page pixels into canvas pixels with the current origin and zoom, the reverse of what
    // the release does, so the area can be given in the page's own terms. The cast drops
    // fractions, which can move an edge by up to one canvas pixel.
    auto at = [&](double x, double y) { return std::pair { static_cast<int>(ox + x * zoom), static_cast<int>(oy + y * zoom) }; };
    // Columns 350 to 550 and rows 50 to 400 lie to the right of the blue square and above it, so
    // the cut holds nothing but white.
    const auto [x1, y1] = at(350, 50);
    const auto [x2, y2] = at(550, 400);
    mouse(m_studio->canvas(), "<ButtonPress-1>", x1, y1);
    mouse(m_studio->canvas(), "<B1-Motion>", x2, y2);
    mouse(m_studio->canvas(), "<ButtonRelease-1>", x2, y2);
    pump();
    // Without this check a drag that failed to crop would leave the whole page, blue square
    // included, and the later failure would point at the wrong step.
    ASSERT_LT(working_size().width, 600) << "cropped";

    dialogs().clear();
    // This answer should stay unused. It is queued so that a save dialog opened by mistake would
    // really write the file and be caught by the last check.
    dialogs().answer_file((m_dir.path() / "margin.jpg").string());
    press(win(), "▣\nSAVE");
    pump();
    const auto calls = dialogs().calls();
    ASSERT_EQ(calls.size(), 1u) << "no save dialog";
    EXPECT_EQ(calls[0].kind, DialogCall::Kind::Warning);
    EXPECT_EQ(calls[0].title, "Save");
    EXPECT_EQ(calls[0].text, doc_resize::BLANK_PAGE_TEXT);
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "margin.jpg"));
}

// A picture the operator opens is his to resize however pale: a faint pencil signature (darkest pixel 241)
// and a wholly white form open and are saved pixel for pixel, while a PDF page that renders blank stays
// refused as damaged (the document's long-page test).
TEST_F(DocResizeWindow, APaleOrWhitePictureOpensAndIsExportedAsItStands)
{
    imaging::Image pale(90, 60, imaging::Mode::RGB);
    for (int y = 0; y < pale.height(); ++y)
        for (int x = 0; x < pale.width(); ++x) {
            std::uint8_t* p = pale.pixel(x, y);
            // The ramps run from 241 at the first column or row to 241 + 14 = 255 at the last: 89
            // × 14 / 89 is 14 across, and 59 × 14 / 59 is 14 down. With blue fixed at 250, no
            // channel goes below 241.
            p[0] = static_cast<std::uint8_t>(241 + (x * 14) / 89);
            p[1] = static_cast<std::uint8_t>(241 + (y * 14) / 59);
            p[2] = 250;
        }
    imaging::Image white(70, 40, imaging::Mode::RGB);
    std::fill(white.data(), white.data() + white.byte_size(), 255);
    const struct {
        const char* name;
        const imaging::Image* picture;
    } cases[] = { { "pencil signature.png", &pale }, { "blank form.png", &white } };
    for (const auto& c : cases) {
        const std::string in = (m_dir.path() / c.name).string();
        ASSERT_TRUE(imaging::save_png(*c.picture, in).ok());
        dialogs().clear();
        load(in);
        // The single call is the open dialog itself; a second one would be a refusal of the
        // picture.
        ASSERT_TRUE(dialogs().calls().size() == 1u) << c.name << ": " << dialogs().calls().back().text;
        ASSERT_EQ(m_studio->session().path(), in) << c.name;
        EXPECT_EQ(working_size(), (imaging::Size { c.picture->width(), c.picture->height() })) << c.name;

        // PNG loses nothing, so the saved file can be compared for equality; in a JPEG the faint
        // values would shift.
        m_studio->output_var_ref().set("PNG");
        const std::string out = (m_dir.path() / (std::string("out ") + c.name)).string();
        dialogs().clear();
        dialogs().answer_file(out);
        dialogs().answer_yes();
        press(win(), "▣\nSAVE");
        pump();
        ASSERT_FALSE(dialogs().calls().empty()) << c.name;
        EXPECT_EQ(dialogs().calls().back().title, "Export Complete") << c.name << ": " << dialogs().calls().back().text;
        auto saved = imaging::decode_file(out);
        ASSERT_TRUE(saved.ok()) << c.name;
        ASSERT_EQ(saved->width(), c.picture->width()) << c.name;
        ASSERT_EQ(saved->height(), c.picture->height()) << c.name;
        bool same = true;
        for (int y = 0; y < c.picture->height() && same; ++y)
            for (int x = 0; x < c.picture->width() && same; ++x)
                for (int k = 0; k < 3; ++k)
                    same = same && saved->pixel(x, y)[k] == c.picture->pixel(x, y)[k];
        EXPECT_TRUE(same) << c.name << ": the picture is saved as it was opened";
    }
}

// At high zoom the scaled page is much larger than the canvas, so resampling it on each pointer
// motion would make the drag crawl. `resample_count()` shows that only a real change of zoom or
// page causes that work.
TEST_F(DocResizeWindow, AtFourHundredPercentACropDragNeverResamplesAndShowsThePagesPixels)
{
    load(two_page_pdf(m_dir));
    ASSERT_TRUE(m_studio->session().loaded());
    const tk::ZoomView& view = m_studio->view();
    // The loop is bounded so that a zoom that stopped short of 4.0 fails the next assertion
    // instead of running forever. The exact comparison works because the steps end at the limit
    // itself.
    for (int step = 0; step < 30 && m_studio->zoom() < 4.0; ++step)
        press(win(), "+");
    ASSERT_EQ(m_studio->zoom(), 4.0);
    const int after_zoom = view.resample_count();

    // Another "+" at the limit shows the same pixels: nothing is resampled.
    press(win(), "+");
    EXPECT_EQ(view.resample_count(), after_zoom);

    press(win(), "✂\nCROP");
    const tk::Canvas& canvas = m_studio->canvas();
    mouse(canvas, "<ButtonPress-1>", 40, 30);
    // The last motion is at 100 + 20 × 9 = 280 and 80 + 10 × 9 = 170, the same point at which the
    // button is later released.
    for (int motion = 0; motion < 10; ++motion)
        mouse(canvas, "<B1-Motion>", 100 + 20 * motion, 80 + 10 * motion);
    pump();
    EXPECT_EQ(view.resample_count(), after_zoom) << "a drag motion redraws the band only";
    std::vector<CanvasItem> items = canvas_items(canvas);
    ASSERT_EQ(items.size(), 2u) << "the page and one band";
    save_screenshot(win(), "doc_resize_400_percent_crop_drag");

    // What the canvas shows is the whole page resized to 400 % and cut at the canvas's edges.
    const imaging::Image& working = *m_studio->session().working();
    const tk::ViewGeometry geometry = *view.geometry();
    // 600 × 4 = 2400 by 800 × 4 = 3200. The page is larger than the canvas both ways, so its
    // origin stays at 0, 0 and the visible box is the size of the canvas.
    EXPECT_EQ(geometry.display, (imaging::Size { 2400, 3200 }));
    EXPECT_EQ(geometry.origin, (tk::ViewOrigin { 0, 0 }));
    EXPECT_EQ(geometry.visible, (imaging::Box { 0, 0, canvas.width(), canvas.height() }));
    // Resizing the whole page and cutting it afterwards is the slow but plain way to the same
    // picture. A view that resamples just its visible part has to agree with it, edges included,
    // to within the rounding of one level.
    auto whole = imaging::resize(working, 2400, 3200);
    ASSERT_TRUE(whole.ok());
    auto expected = imaging::crop(*whole, geometry.visible);
    // The list holds the page and the band, and the test does not depend on which comes first.
    const imaging::Image shown = photo_pixels(items[0].type == "image" ? items[0].image : items[1].image);
    ASSERT_EQ(shown.width(), expected->width());
    ASSERT_EQ(shown.height(), expected->height());
    int largest = 0;
    for (std::size_t i = 0; i < shown.byte_size(); ++i)
        largest = std::max(largest, std::abs(int(shown.data()[i]) - int(expected->data()[i])));
    EXPECT_LE(largest, 1);

    // The release crops by the last render's mapping; a zoom step resamples once.
    mouse(canvas, "<ButtonRelease-1>", 280, 170);
    pump();
    // The drag from 40, 30 to 280, 170 covers 240 × 140 canvas pixels, which at zoom 4 is 60 × 35
    // page pixels.
    EXPECT_EQ(working_size(), (imaging::Size { 60, 35 }));
    // The count is taken again because the crop put a new page in the view and may have resampled
    // it; only the zoom step after it is measured.
    const int after_crop = view.resample_count();
    press(win(), "−");
    EXPECT_EQ(view.resample_count(), after_crop + 1);
}

TEST_F(DocResizeWindow, TheInfoLineShowsTheDpiTheExportUses)
{
    load(two_page_pdf(m_dir));
    // This first text comes from the load and has single blanks round its bullet, unlike the texts
    // after a zoom step, so the two cannot be compared with one string.
    EXPECT_FALSE(find_by_text(win(), "600 × 800px • 300 DPI").empty());
    struct Case {
        const char* typed;
        const char* shown;
    };
    // After a zoom step, with the view's two blanks beside the bullet.
    for (const Case& c : { Case { "300.7", "600 × 800px  •  300 DPI" }, Case { "3e2", "600 × 800px  •  300 DPI" }, Case { " 72 ", "600 × 800px  •  72 DPI" } }) {
        // The field goes through the same whole-number rule as the export: 300.7 is cut to 300,
        // 3e2 is 300, and blanks round 72 are ignored.
        m_studio->dpi_ref().set(c.typed);
        press(win(), "+");
        EXPECT_FALSE(find_by_text(win(), c.shown).empty()) << c.typed;
    }
    // A field without a number: the page is drawn and the zoom shown, the info line keeps its text,
    // and an edit ends without its report.
    m_studio->dpi_ref().set("abc");
    press(win(), "FIT");
    press(win(), "↻\nROTATE");
    // The turn itself was done, 600 × 800 to 800 × 600; only the steps after the drawing did not
    // run, so the status does not mention it.
    EXPECT_EQ(working_size(), (imaging::Size { 800, 600 }));
    EXPECT_FALSE(find_by_text(win(), "600 × 800px  •  72 DPI").empty());
    EXPECT_NE(m_studio->status(), "Rotated 90°");
    // A crop drag redraws the page, but the drawing stops before the band.
    press(win(), "✂\nCROP");
    const auto [ox, oy] = m_studio->origin();
    mouse(m_studio->canvas(), "<ButtonPress-1>", ox + 10, oy + 10);
    mouse(m_studio->canvas(), "<B1-Motion>", ox + 200, oy + 150);
    pump();
    // Only the page's image is on the canvas. The band is drawn after the info line is written,
    // and an unreadable DPI ends the drawing there.
    std::vector<std::string> drawn;
    for (const CanvasItem& item : canvas_items(m_studio->canvas()))
        drawn.push_back(item.type);
    EXPECT_EQ(drawn, (std::vector<std::string> { "image" }));
    // Released where it was pressed, the drag has no area, so it cuts nothing from the page before
    // the next load.
    mouse(m_studio->canvas(), "<ButtonRelease-1>", ox + 10, oy + 10);

    // A load then reports the failure in its box; the document is there all the same.
    dialogs().clear();
    load(two_page_pdf(m_dir));
    // The first call is the open dialog, the second the error. The size checked at the end is the
    // fresh page's 600 × 800, not the turned 800 × 600, so the new document did replace the old
    // one.
    ASSERT_EQ(dialogs().calls().size(), 2u);
    EXPECT_EQ(dialogs().calls()[1].title, "Cannot Open Document");
    EXPECT_NE(dialogs().calls()[1].text.find("abc"), std::string::npos);
    EXPECT_EQ(working_size(), (imaging::Size { 600, 800 }));
}

TEST_F(DocResizeWindow, TheFieldsAreThemedAndAWheelWithoutDeltaZoomsOut)
{
    // The themed classes begin with T. The order is width, height, DPI and target size; combo
    // boxes are not listed, as their class name contains neither word.
    std::vector<std::string> classes;
    for (const tk::Widget& widget : descendants(win()))
        if (widget.widget_class().find("Entry") != std::string::npos || widget.widget_class().find("Spinbox") != std::string::npos)
            classes.push_back(widget.widget_class());
    EXPECT_EQ(classes, (std::vector<std::string> { "TEntry", "TEntry", "TSpinbox", "TEntry" }));

    load(two_page_pdf(m_dir));
    press(win(), "FIT");
    const double fitted = m_studio->zoom();
    const tk::Canvas& canvas = m_studio->canvas();
    struct Case {
        int delta;
        double factor;
    };
    double zoom = fitted;
    // Only the sign of the delta counts: 240 zooms by the same 1.08 as 120, and 0 falls on the
    // side of zooming out.
    for (const Case& c : { Case { 0, 0.92 }, Case { 240, 1.08 }, Case { -120, 0.92 }, Case { 120, 1.08 } }) {
        tk::call({ "event", "generate", canvas.path(), "<MouseWheel>", "-delta", c.delta, "-x", 10, "-y", 10 });
        pump();
        // The expected zoom is built up factor by factor, as the view does it, so that rounding
        // stays alike. After the four steps it is about 0.987 of the fitted zoom.
        zoom *= c.factor;
        EXPECT_DOUBLE_EQ(m_studio->zoom(), zoom) << c.delta;
    }
}

TEST_F(DocResizeWindow, ClosingWithAFitPendingRunsNothingAfterwards)
{
    load(two_page_pdf(m_dir));
    m_studio->schedule_fit();
    // The path is copied while the window still exists, because `win()` goes through `m_studio`,
    // which is gone after the press.
    const std::string path = win().path();
    press(win(), "✕ Close");
    m_studio = nullptr; // deleted with its window
    // Waits long enough for a fit that was still scheduled to come due. One that ran now would use
    // a studio that has been deleted.
    pump_for(300);
    EXPECT_FALSE(tk::Widget(path).exists());
}

using DocResizeFromMainWindow = MainWindowTest;

// Opens the resizer as the operator does, from the main window's button, and checks that two of
// them live side by side and close separately. There is no `m_studio` here, so everything is
// reached through the widget tree.
TEST_F(DocResizeFromMainWindow, EachPressOpensAnotherWindowAndTheCloseBoxClosesIt)
{
    // The program's icon, found in the current folder as the program finds it beside itself.
    const std::filesystem::path folder_before = std::filesystem::current_path();
    std::filesystem::copy_file(std::filesystem::path(KL_TEST_DATA_DIR) / "../../resources/logo.ico", m_dir.path() / "logo.ico");
    // The current folder belongs to the whole process, so it is changed only while the icon is
    // applied and the windows open, and is put back before the first assertion that could leave
    // the test early.
    std::filesystem::current_path(m_dir.path());
    kestrolane::apply_app_icon(m_top);
    // Counted before the presses to show that the resizers open as windows of their own and add
    // nothing to the main window's workspace.
    const auto before = descendants(m_master->workspace()).size();
    press(m_top, "📄 Doc Resizer");
    pump();
    press(m_top, "📄 Doc Resizer");
    pump_for(200);
    std::filesystem::current_path(folder_before);
    auto windows = resizer_windows();
    ASSERT_EQ(windows.size(), 2u) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    EXPECT_EQ(descendants(m_master->workspace()).size(), before);
    EXPECT_TRUE(tk::grab_current().empty()) << "the resizer is not modal";
    // Only the root, the main window, the printer settings and the multi-card sheet carry the icon.
    ASSERT_TRUE(has_window_icon(m_top));
    EXPECT_FALSE(has_window_icon(windows[0]));
    save_screenshot(windows[0], "doc_resize_window_empty");

    // The second window as the operator sees it at 400 % with a crop being drawn.
    dialogs().answer_file(two_page_pdf(m_dir));
    press(windows[1], "▣\nOPEN");
    // Twenty presses are more than enough to reach the limit; those beyond it leave the zoom at
    // 400 %.
    for (int step = 0; step < 20; ++step)
        press(windows[1], "+");
    EXPECT_FALSE(find_by_text(windows[1], "400%").empty());
    press(windows[1], "✂\nCROP");
    // The canvas is found by its class, since the studio object behind this window is not at hand.
    tk::Widget canvas;
    for (const tk::Widget& widget : descendants(windows[1]))
        if (widget.widget_class() == "Canvas")
            canvas = widget;
    mouse(canvas, "<ButtonPress-1>", 120, 60);
    mouse(canvas, "<B1-Motion>", 700, 300);
    pump();
    save_screenshot(windows[1], "doc_resize_from_main_window_400_percent_crop");

    // Asks Tk for the command bound to the close box and runs it, which is what happens when the
    // window manager asks the window to close. The path is taken from the first window, so only
    // that one may go.
    const std::string close_box = tk::call_text({ "wm", "protocol", windows[0].path(), "WM_DELETE_WINDOW" });
    tk::call({ close_box });
    pump();
    EXPECT_FALSE(windows[0].exists());
    EXPECT_TRUE(windows[1].exists());
    // The second window is closed by its own button, so both ways of closing are covered, and no
    // resizer may be left at the end.
    press(windows[1], "✕ Close");
    pump();
    EXPECT_TRUE(resizer_windows().empty());
}

} // namespace
