// The photo and signature resizer under a real X server, opened as the operator opens it: the main
// window's document resizer, then its "PHOTO/SIGN CROP" button. Files come through the dialog double;
// the crop box is dragged with the toolkit's mouse events; every output is read back from its file.
#include "doc_resize_studio/doc_resize_workspace.hpp"
#include "doc_resize_studio/photo_signature_resize.hpp"

#include "../workspaces/main_window_fixture.hpp"
#include "imaging/codec.hpp"
#include "photo_fixtures.hpp"
#include "tk/variable.hpp"
#include "util/path_text.hpp"

#include <cstdlib>
#include <filesystem>

namespace {

using namespace workspace_testing;
using doc_resize::PhotoSignatureResize;
using imaging::Box;
using imaging::Size;

const std::string TITLE = "Kestrolane - Photo / Signature Resize";

void mouse(const tk::Widget& canvas, const char* event, double x, double y)
{
    tk::call({ "event", "generate", canvas.path(), event, "-x", static_cast<int>(x), "-y", static_cast<int>(y) });
}

// The resizer's flat buttons: white bold 9-point text on a colour that stays under the pointer, no
// border, the hand, 8 by 7 px round the text.
testing_support::OptionValues tool_button_look(const char* colour, const char* pressed, int width)
{
    return { { "-font", "9 bold" }, { "-fg", "white" }, { "-activeforeground", "white" }, { "-bg", colour }, { "-activebackground", pressed },
        { "-relief", "flat" }, { "-bd", "0" }, { "-cursor", "hand2" }, { "-padx", "8" }, { "-pady", "7" }, { "-width", std::to_string(width) } };
}

int pixels_of(const char* what, const tk::Widget& widget) { return std::stoi(tk::call_text({ "winfo", what, widget.path() })); }

class PhotoSignatureWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        press(m_top, "📄 Doc Resizer");
        pump_for(200);
        m_doc = window_titled("Kestrolane - Document Resizer");
        ASSERT_FALSE(m_doc.empty());
        press(m_doc, "PHOTO/SIGN\nCROP");
        pump_for(200);
        m_win = window_titled(TITLE);
        ASSERT_FALSE(m_win.empty()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
        for (const tk::Widget& widget : descendants(m_win))
            if (widget.widget_class() == "Canvas")
                m_canvas = widget.as<tk::Canvas>();
        ASSERT_FALSE(m_canvas.empty());
    }

    void open(const std::string& path)
    {
        dialogs().answer_file(path);
        press(m_win, "▣\nOPEN IMAGE");
        pump_for(150);
    }
    // Chooses in the combo box whose values include `values_part`, as the operator does.
    void choose(const std::string& values_part, const std::string& value)
    {
        for (const tk::Widget& widget : descendants(m_win))
            if (widget.widget_class() == "TCombobox" && widget.cget("-values").find(values_part) != std::string::npos) {
                tk::call({ widget.path(), "set", value });
                tk::call({ "event", "generate", widget.path(), "<<ComboboxSelected>>" });
                pump();
                return;
            }
        ADD_FAILURE() << "no combo box with " << values_part;
    }
    // The text of the label drawn in `colour` (the info line is blue, the status bar on dark slate).
    std::string label_text(const char* option, const char* colour) const
    {
        for (const tk::Widget& widget : descendants(m_win))
            if (widget.widget_class() == "Label" && widget.cget(option) == colour && !widget.cget("-textvariable").empty())
                return tk::call_text({ "set", widget.cget("-textvariable") });
        return {};
    }
    std::string info() const { return label_text("-fg", "#2563eb"); }
    std::string status() const { return label_text("-bg", "#14233b"); }
    // The entries of the settings in their order: DPI, WIDTH, HEIGHT, TARGET.
    tk::Widget entry(std::size_t index) const
    {
        std::vector<tk::Widget> entries;
        for (const tk::Widget& widget : descendants(m_win))
            if (widget.widget_class() == "TEntry")
                entries.push_back(widget);
        return index < entries.size() ? entries[index] : tk::Widget {};
    }
    std::string shown_photo() const
    {
        for (const CanvasItem& item : canvas_items(m_canvas))
            if (item.type == "image")
                return item.image;
        return {};
    }
    // The crop box as drawn: the orange outline's corners in canvas pixels.
    std::optional<std::vector<double>> outline() const
    {
        for (const CanvasItem& item : canvas_items(m_canvas))
            if (item.type == "rectangle" && tk::call_text({ m_canvas.path(), "itemcget", item.id, "-outline" }) == "#f59e0b")
                return item.coords;
        return std::nullopt;
    }

    // The image pixel under a canvas point and back, from the box as drawn and the image as shown.
    struct Mapping {
        double zoom = 1, ox = 0, oy = 0;
        double x(double image_x) const { return ox + image_x * zoom; }
        double y(double image_y) const { return oy + image_y * zoom; }
    };
    Mapping mapping(int image_width, const Box& box) const
    {
        Mapping m;
        m.zoom = static_cast<double>(photo_pixels(shown_photo()).width()) / image_width;
        const auto drawn = outline();
        if (drawn) {
            m.ox = (*drawn)[0] - box.left * m.zoom;
            m.oy = (*drawn)[1] - box.top * m.zoom;
        }
        return m;
    }
    // The crop size the info line names ("Crop 338 × 400px • …").
    Size crop_in_info() const
    {
        const std::string line = info();
        const std::size_t times = line.find(" × ");
        if (!line.starts_with("Crop ") || times == std::string::npos)
            return {};
        return { std::atoi(line.c_str() + 5), std::atoi(line.c_str() + times + std::string(" × ").size()) };
    }
    std::string variable_of(const std::string& text) const { return tk::call_text({ "set", find_by_text(m_win, text).cget("-variable") }); }
    std::string entry_text(std::size_t index) const { return entry(index).call_text({ "get" }); }
    std::string preset() const
    {
        for (const tk::Widget& widget : descendants(m_win))
            if (widget.widget_class() == "TCombobox" && widget.cget("-values").find("Custom") != std::string::npos)
                return widget.call_text({ "get" });
        return {};
    }
    // Saves through RESIZE & SAVE to `name` in the test's folder; the path written.
    std::string save_as(const std::string& name)
    {
        const std::string out = (m_dir.path() / name).string();
        dialogs().clear();
        dialogs().answer_file(out);
        dialogs().answer_yes();
        press(m_win, "▣\nRESIZE & SAVE");
        pump();
        return out;
    }

    std::string screen_name() const { return std::to_string(m_win.screen_width()) + "x" + std::to_string(m_win.screen_height()); }

    tk::Toplevel m_doc;
    tk::Toplevel m_win;
    tk::Canvas m_canvas;
};

TEST_F(PhotoSignatureWindow, OpensModalOverTheDocumentResizerWithItsDefaults)
{
    EXPECT_EQ(tk::grab_current().path(), m_win.path());
    EXPECT_EQ(tk::call_text({ "wm", "transient", m_win.path() }), m_doc.path());
    if (m_win.screen_width() == 1366 && m_win.screen_height() == 768) {
        EXPECT_EQ(m_win.geometry(), "1030x708+168+30");
    }
    EXPECT_EQ(tk::call_text({ "wm", "minsize", m_win.path() }), "900 620");
    EXPECT_EQ(info(), "Open an image to begin.");
    EXPECT_EQ(find_by_text(m_win, "Pixels").cget("-bg"), "#2563eb");
    EXPECT_EQ(find_by_text(m_win, "MM").cget("-bg"), "#64748b");
    EXPECT_EQ(find_by_text(m_win, "CM").cget("-bg"), "#64748b");

    press(m_win, "✂\nCROP");
    press(m_win, "▣\nRESIZE & SAVE");
    ASSERT_EQ(message_boxes(dialogs().calls()).size(), 1u);
    EXPECT_EQ(message_boxes(dialogs().calls())[0].text, "Open a photo or signature first.");

    // Choosing a signature with the preset still "Custom" applies the first signature preset.
    press(m_win, "✎ Signature");
    pump();
    EXPECT_EQ(find_by_text(m_win, "MM").cget("-bg"), "#2563eb");
    EXPECT_EQ(find_by_text(m_win, "MM").cget("-activebackground"), "#0891b2") << "pressed, a unit button keeps its own colour";
    EXPECT_EQ(find_by_text(m_win, "Pixels").cget("-activebackground"), "#2563eb");
    EXPECT_EQ(tk::call_text({ "set", find_by_text(m_win, "✎ Signature").cget("-variable") }), "Signature");
    save_screen_screenshot(m_win, "photo_signature_empty_over_main_window_" + screen_name());

    const std::string close_box = tk::call_text({ "wm", "protocol", m_win.path(), "WM_DELETE_WINDOW" });
    tk::call({ close_box });
    pump();
    EXPECT_FALSE(m_win.exists());
    EXPECT_TRUE(m_doc.exists());
    EXPECT_TRUE(tk::grab_current().empty());

    // Every opening starts afresh.
    press(m_doc, "PHOTO/SIGN\nCROP");
    pump_for(100);
    m_win = window_titled(TITLE);
    ASSERT_FALSE(m_win.empty());
    EXPECT_EQ(find_by_text(m_win, "Pixels").cget("-bg"), "#2563eb");
    press(m_win, "✕");
    pump();
    EXPECT_TRUE(window_titled(TITLE).empty());
}

// The bands, fonts, colours and placing of the window as designed. Only the preview panel grows and
// shrinks with the window.
TEST_F(PhotoSignatureWindow, EachBandAndControlTakesItsDesignedLook)
{
    EXPECT_EQ(m_win.cget("-bg"), "#f3f6fb");
    // Packed as the bands stand from the top: the header and the notice, then from the bottom the
    // status bar, the settings and the drop hint, last the preview panel in what is left.
    const std::vector<tk::Widget> bands = managed_by("pack", m_win);
    ASSERT_EQ(bands.size(), 6u);
    const tk::Widget &top = bands[0], &legal = bands[1], &status_bar = bands[2], &settings = bands[3], &drop = bands[4], &preview = bands[5];
    expect_look(top, "header", { { "-bg", "#f3f6fb" }, { "-height", "74" } }, { { "-side", "top" }, { "-fill", "x" } });
    expect_look(legal, "notice bar", { { "-bg", "#781b25" }, { "-height", "29" } }, { { "-side", "top" }, { "-fill", "x" } });
    expect_look(status_bar, "status bar",
        { { "-text", "Ready • Drag & drop an image here or use OPEN IMAGE" }, { "-font", "8 normal" }, { "-fg", "#cbd5e1" }, { "-bg", "#14233b" },
            { "-anchor", "w" }, { "-height", "1" } },
        { { "-side", "bottom" }, { "-fill", "x" }, { "-padx", "10" }, { "-pady", "5 0" } });
    expect_look(settings, "settings", { { "-bg", "#f3f6fb" }, { "-height", "145" } },
        { { "-side", "bottom" }, { "-fill", "x" }, { "-padx", "10" }, { "-pady", "6 0" } });
    expect_look(drop, "drop hint", { { "-bg", "#dbeafe" }, { "-height", "34" } }, { { "-side", "bottom" }, { "-fill", "x" }, { "-padx", "10" }, { "-pady", "0" } });
    expect_look(preview, "preview panel", { { "-bg", "#e8eef7" }, { "-bd", "1" }, { "-relief", "solid" } },
        { { "-side", "top" }, { "-fill", "both" }, { "-expand", "1" }, { "-padx", "10" }, { "-pady", "10 6" } });

    // Header.
    const tk::Widget title = find_by_text(top, "PHOTO / SIGNATURE RESIZE");
    const tk::Widget brand(tk::call_text({ "winfo", "parent", title.path() }));
    expect_look(brand, "brand", { { "-bg", "#f3f6fb" } }, { { "-side", "left" }, { "-padx", "18 12" } });
    expect_look(find_by_text(brand, "▣"), "mark", { { "-font", "25 bold" }, { "-fg", "#2563eb" }, { "-bg", "#f3f6fb" } },
        { { "-side", "left" }, { "-padx", "0 9" } });
    expect_look(title, "title", { { "-font", "16 bold" }, { "-fg", "#172033" }, { "-bg", "#f3f6fb" } }, { { "-side", "left" }, { "-padx", "0" } });
    const tk::Widget tools(tk::call_text({ "winfo", "parent", find_by_text(top, "▣\nOPEN IMAGE").path() }));
    expect_look(tools, "tools", { { "-bg", "#f3f6fb" } }, { { "-side", "left" }, { "-fill", "y" }, { "-pady", "8" } });
    struct Tool {
        const char* text;
        const char* colour;
        int width;
    };
    const Tool expected_tools[] = { { "▣\nOPEN IMAGE", "#2563eb", 10 }, { "✂\nCROP", "#f59e0b", 10 }, { "↺\nRESET CROP", "#64748b", 10 },
        { "▣\nRESIZE & SAVE", "#10b981", 13 } };
    const std::vector<tk::Widget> tool_buttons = managed_by("pack", tools);
    ASSERT_EQ(tool_buttons.size(), std::size(expected_tools));
    for (std::size_t i = 0; i < std::size(expected_tools); ++i) {
        const Tool& t = expected_tools[i];
        EXPECT_EQ(tool_buttons[i].cget("-text"), t.text) << "tool " << i;
        expect_look(tool_buttons[i], t.text, tool_button_look(t.colour, t.colour, t.width), { { "-side", "left" }, { "-padx", "2" }, { "-fill", "y" } });
    }
    expect_look(find_by_text(top, "✕"), "close", tool_button_look("#991b1b", "#991b1b", 4),
        { { "-side", "right" }, { "-padx", "15" }, { "-pady", "10" }, { "-fill", "y" } });

    const std::vector<tk::Widget> notice = managed_by("pack", legal);
    ASSERT_EQ(notice.size(), 1u);
    expect_look(notice[0], "notice",
        { { "-text", "⚠ LOCAL PROCESSING • Use genuine user-provided files • Kestrolane does not edit or fabricate document information" },
            { "-font", "8 bold" }, { "-fg", "#ffe4e6" }, { "-bg", "#781b25" }, { "-anchor", "w" } },
        { { "-fill", "x" }, { "-padx", "10" } });
    const std::vector<tk::Widget> hint = managed_by("pack", drop);
    ASSERT_EQ(hint.size(), 1u);
    expect_look(hint[0], "drop text",
        { { "-text", "⇩  DRAG & DROP JPG / PNG / BMP / TIFF / WEBP HERE  •  OR USE OPEN IMAGE" }, { "-font", "8 bold" }, { "-fg", "#075985" },
            { "-bg", "#dbeafe" } },
        { { "-expand", "1" }, { "-fill", "none" } });
    expect_look(m_canvas, "canvas", { { "-bg", "#e8eef7" }, { "-highlightthickness", "0" }, { "-cursor", "crosshair" } },
        { { "-fill", "both" }, { "-expand", "1" }, { "-padx", "8" }, { "-pady", "8" } });

    // Settings: the unit row, the value row, the info line.
    const std::vector<tk::Widget> rows = managed_by("pack", settings);
    ASSERT_EQ(rows.size(), 3u);
    expect_look(rows[0], "unit row", { { "-bg", "#f3f6fb" } }, { { "-fill", "x" }, { "-pady", "0 5" } });
    expect_look(rows[1], "value row", { { "-bg", "#f3f6fb" } }, { { "-fill", "x" }, { "-pady", "0" } });
    expect_look(rows[2], "info line", { { "-text", "Open an image to begin." }, { "-font", "8 bold" }, { "-fg", "#2563eb" }, { "-bg", "#f3f6fb" }, { "-anchor", "w" } },
        { { "-fill", "x" }, { "-pady", "5 0" } });
    const std::vector<tk::Widget> unit_row = managed_by("pack", rows[0]);
    ASSERT_EQ(unit_row.size(), 9u);
    const testing_support::OptionValues caption_look { { "-font", "9 bold" }, { "-fg", "#172033" }, { "-bg", "#f3f6fb" } };
    struct Packed {
        std::size_t index;
        const char* text;
        const char* padx;
    };
    for (const Packed& c : { Packed { 0, "RESIZE IN", "2 8" }, Packed { 4, "PRESET", "18 5" }, Packed { 6, "TYPE", "18 5" } }) {
        EXPECT_EQ(unit_row[c.index].cget("-text"), c.text);
        expect_look(unit_row[c.index], c.text, caption_look, { { "-side", "left" }, { "-padx", c.padx } });
    }
    // After the opening "Pixels" is chosen: its face blue, the others slate; pressed, each its own colour.
    struct UnitButton {
        const char* unit;
        const char* face;
        const char* pressed;
    };
    for (std::size_t i = 0; const UnitButton& u : { UnitButton { "Pixels", "#2563eb", "#2563eb" }, UnitButton { "MM", "#64748b", "#0891b2" },
                                 UnitButton { "CM", "#64748b", "#7c3aed" } }) {
        EXPECT_EQ(unit_row[1 + i].cget("-text"), u.unit);
        expect_look(unit_row[1 + i], u.unit, tool_button_look(u.face, u.pressed, 9), { { "-side", "left" }, { "-padx", "2" } });
        ++i;
    }
    expect_look(unit_row[5], "preset", { { "-state", "readonly" }, { "-width", "28" } }, { { "-side", "left" }, { "-padx", "0" } });
    EXPECT_EQ(unit_row[5].call_text({ "get" }), "Custom");
    const std::string presets = unit_row[5].cget("-values");
    const char* const expected_presets[] = { "Custom", "Passport Photo 35 × 45 mm", "Passport Photo 2 × 2 inch", "Photo 25 × 35 mm", "Signature 60 × 20 mm",
        "Signature 50 × 20 mm", "Signature 45 × 15 mm" };
    ASSERT_EQ(tk::call_text({ "llength", presets }), std::to_string(std::size(expected_presets)));
    for (std::size_t i = 0; i < std::size(expected_presets); ++i)
        EXPECT_EQ(tk::call_text({ "lindex", presets, static_cast<int>(i) }), expected_presets[i]);
    struct Radio {
        const char* text;
        const char* value;
        const char* padx;
    };
    for (std::size_t i = 0; const Radio& r : { Radio { "▣ Photo", "Photo", "0" }, Radio { "✎ Signature", "Signature", "5" } }) {
        expect_look(unit_row[7 + i], r.text,
            { { "-text", r.text }, { "-value", r.value }, { "-font", "8 bold" }, { "-fg", "#172033" }, { "-bg", "#f3f6fb" }, { "-activebackground", "#f3f6fb" } },
            { { "-side", "left" }, { "-padx", r.padx } });
        ++i;
    }

    const tk::Widget& values = rows[1];
    struct Field {
        int column;
        const char* caption;
        const char* width;
    };
    for (const Field& f : { Field { 0, "DPI", "7" }, Field { 1, "WIDTH", "9" }, Field { 2, "HEIGHT", "9" } }) {
        const tk::Widget box = grid_cell(values, 0, f.column);
        expect_look(box, f.caption, { { "-bg", "#f3f6fb" } }, { { "-padx", "4" }, { "-sticky", "w" } });
        const std::vector<tk::Widget> parts = managed_by("pack", box);
        ASSERT_EQ(parts.size(), 2u) << f.caption;
        expect_look(parts[0], f.caption, { { "-text", f.caption }, { "-font", "8 bold" }, { "-fg", "#172033" }, { "-bg", "#f3f6fb" } }, { { "-anchor", "w" } });
        expect_look(parts[1], f.caption, { { "-width", f.width } }, { { "-pady", "2 0" } });
    }
    for (const auto& [column, text] : { std::pair { 3, "✓ Maintain Ratio" }, std::pair { 4, "✓ Exact Target Ratio" } })
        expect_look(grid_cell(values, 0, column), text,
            { { "-text", text }, { "-font", "8 bold" }, { "-fg", "#172033" }, { "-bg", "#f3f6fb" }, { "-activebackground", "#f3f6fb" } }, { { "-padx", "10" } });
    expect_look(grid_cell(values, 0, 5), "TARGET", { { "-text", "TARGET" }, { "-font", "8 bold" }, { "-fg", "#172033" }, { "-bg", "#f3f6fb" } },
        { { "-padx", "12 3" } });
    expect_look(grid_cell(values, 0, 6), "target", { { "-width", "8" } }, { { "-padx", "0" } });
    expect_look(grid_cell(values, 0, 7), "target unit", { { "-state", "readonly" }, { "-width", "4" }, { "-values", "KB MB" } }, { { "-padx", "3" } });
    expect_look(grid_cell(values, 0, 8), "OUTPUT", { { "-text", "OUTPUT" }, { "-font", "8 bold" }, { "-fg", "#172033" }, { "-bg", "#f3f6fb" } },
        { { "-padx", "10 3" } });
    expect_look(grid_cell(values, 0, 9), "output", { { "-state", "readonly" }, { "-width", "6" }, { "-values", "JPG PNG" } }, { { "-padx", "0" } });

    // Two window sizes: the fixed bands keep their heights, the preview panel takes the difference, and
    // the canvas stands 8 px inside the panel's 1 px border.
    for (const auto& [width, height] : { std::pair { 1030, 708 }, std::pair { 900, 620 } }) {
        m_win.geometry(std::to_string(width) + "x" + std::to_string(height));
        pump();
        tk::update();
        for (const auto& [band, fixed] : { std::pair { &top, 74 }, std::pair { &legal, 29 }, std::pair { &drop, 34 }, std::pair { &settings, 145 } })
            EXPECT_EQ(pixels_of("height", *band), fixed) << width << "x" << height;
        const int status_height = pixels_of("height", status_bar);
        EXPECT_EQ(pixels_of("height", preview), height - 74 - 29 - 16 - 34 - 6 - 145 - 5 - status_height) << height;
        EXPECT_EQ(pixels_of("y", preview), 74 + 29 + 10);
        EXPECT_EQ(pixels_of("width", preview), width - 20);
        EXPECT_EQ(m_canvas.width(), width - 20 - 2 - 16);
        EXPECT_EQ(m_canvas.height(), pixels_of("height", preview) - 2 - 16);
    }
}

// The crop overlay: the image outside the box shaded, the box's orange outline, its size above it
// and a square handle at each corner and each side's middle.
TEST_F(PhotoSignatureWindow, TheCropOverlayIsDrawnAsDesigned)
{
    const std::string path = (m_dir.path() / "wide.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::halves(1200, 800), path).ok());
    open(path);
    const std::vector<CanvasItem> items = canvas_items(m_canvas);
    ASSERT_FALSE(items.empty());
    ASSERT_EQ(items[0].type, "image");
    const imaging::Image shown = photo_pixels(items[0].image);
    const double ox = items[0].coords[0], oy = items[0].coords[1], right = ox + shown.width(), bottom = oy + shown.height();
    const auto box = outline();
    ASSERT_TRUE(box);
    const double x1 = (*box)[0], y1 = (*box)[1], x2 = (*box)[2], y2 = (*box)[3];
    EXPECT_NEAR((x2 - x1) / shown.width(), 800.0 / 1200, 0.01) << "the centred 800 x 800 box";

    auto option = [&](const CanvasItem& item, const char* name) { return m_canvas.itemcget(item.id, name); };
    std::vector<std::vector<double>> shades, handles;
    int outlines = 0, labels = 0;
    for (const CanvasItem& item : items) {
        if (item.type == "rectangle" && option(item, "-stipple") == "gray50") {
            EXPECT_EQ(option(item, "-fill"), "#000000");
            EXPECT_EQ(option(item, "-outline"), "");
            shades.push_back(item.coords);
        } else if (item.type == "rectangle" && option(item, "-fill") == "#f59e0b") {
            EXPECT_EQ(option(item, "-outline"), "white");
            EXPECT_EQ(option(item, "-width"), "1.0");
            handles.push_back(item.coords);
        } else if (item.type == "rectangle") {
            EXPECT_EQ(option(item, "-outline"), "#f59e0b");
            EXPECT_EQ(option(item, "-width"), "3.0");
            ++outlines;
        } else if (item.type == "text") {
            EXPECT_EQ(item.text, "CROP 800 × 800px");
            EXPECT_EQ(item.fill, "#f59e0b");
            const std::string font = option(item, "-font");
            EXPECT_EQ(tk::call_text({ "lindex", font, 1 }), "9") << font;
            EXPECT_NE(tk::call_text({ "lsearch", "-exact", tk::call_text({ "lrange", font, 2, "end" }), "bold" }), "-1") << font;
            ++labels;
            // Centred 12 px above the box, and never above 15 px from the canvas top.
            EXPECT_DOUBLE_EQ(item.coords[0], (x1 + x2) / 2);
            EXPECT_DOUBLE_EQ(item.coords[1], std::max(15.0, y1 - 12));
        }
    }
    EXPECT_EQ(outlines, 1);
    EXPECT_EQ(labels, 1);
    EXPECT_EQ(shades, (std::vector<std::vector<double>> { { ox, oy, right, y1 }, { ox, y2, right, bottom }, { ox, y1, x1, y2 }, { x2, y1, right, y2 } }));
    const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    std::vector<std::vector<double>> expected_handles;
    for (const auto& [x, y] : std::initializer_list<std::pair<double, double>> { { x1, y1 }, { mx, y1 }, { x2, y1 }, { x2, my }, { x2, y2 }, { mx, y2 }, { x1, y2 }, { x1, my } })
        expected_handles.push_back({ x - 7, y - 7, x + 7, y + 7 });
    ASSERT_EQ(handles.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(handles[i][k], expected_handles[i][k], 1e-9) << "handle " << i;
}

// A zoom asked for is held within 5 % and 400 % and draws the picture at that scale; without an image
// it changes nothing.
TEST_F(PhotoSignatureWindow, AZoomAskedForIsHeldWithinItsBoundsAndDrawsThePictureAtIt)
{
    press(m_win, "✕");
    pump();
    PhotoSignatureResize* resizer = tk::open_window<PhotoSignatureResize>(m_doc);
    ASSERT_NE(resizer, nullptr);
    pump();
    const double before = resizer->zoom();
    resizer->set_zoom(3.0);
    EXPECT_EQ(resizer->zoom(), before) << "nothing without an image";

    const std::string path = (m_dir.path() / "strip.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::halves(200, 50), path).ok());
    resizer->load_image(path);
    pump();
    struct Case {
        double asked;
        double held;
        int shown_width;
    };
    for (const Case& c : { Case { 0.5, 0.5, 100 }, Case { 3.0, 3.0, 600 }, Case { 9.0, 4.0, 800 }, Case { 0.01, 0.05, 10 } }) {
        resizer->set_zoom(c.asked);
        pump();
        EXPECT_DOUBLE_EQ(resizer->zoom(), c.held) << c.asked;
        std::string photo;
        for (const CanvasItem& item : canvas_items(resizer->canvas()))
            if (item.type == "image")
                photo = item.image;
        EXPECT_EQ(photo_pixels(photo).width(), c.shown_width) << c.asked;
    }
    resizer->close();
}

TEST_F(PhotoSignatureWindow, APhoneJpegIsShownUprightWithItsCropBox)
{
    // Stored 1200 × 800 with red left and blue right; the EXIF tag turns it a quarter clockwise.
    const std::string path = (m_dir.path() / "IMG_2041.jpg").string();
    photo_fixtures::write_bytes(path, photo_fixtures::jpeg_with_orientation(photo_fixtures::halves(1200, 800), 6));
    open(path);
    const DialogCall& dialog = dialogs().calls().at(0);
    EXPECT_EQ(dialog.title, "Open Photo / Signature");
    ASSERT_EQ(dialog.file_options.file_types.size(), 1u);
    EXPECT_EQ(dialog.file_options.file_types[0].patterns.size(), 7u);
    EXPECT_EQ(status(), "Loaded • IMG_2041.jpg • Drag the orange crop box to move / resize");

    // The canvas shows the picture upright: taller than wide, red at the top, blue at the bottom.
    const imaging::Image shown = photo_pixels(shown_photo());
    ASSERT_FALSE(shown.empty());
    EXPECT_GT(shown.height(), shown.width());
    EXPECT_GT(shown.pixel(shown.width() / 2, 5)[0], 150);
    EXPECT_GT(shown.pixel(shown.width() / 2, shown.height() - 5)[2], 150);
    EXPECT_EQ(info(), "Crop 800 × 800px • Output 600 × 600px • 300 DPI • Target 100 KB");
    auto box = outline();
    ASSERT_TRUE(box);
    EXPECT_NEAR((*box)[2] - (*box)[0], (*box)[3] - (*box)[1], 1.0) << "a square box for the square output";
    int labels = 0;
    for (const CanvasItem& item : canvas_items(m_canvas))
        labels += item.type == "text" && item.text == "CROP 800 × 800px";
    EXPECT_EQ(labels, 1);

    choose("Custom", "Passport Photo 35 × 45 mm");
    EXPECT_EQ(info(), "Crop 622 × 800px • Output 413 × 531px • 300 DPI • Target 100 KB");
    save_screenshot(m_win, "photo_signature_passport_crop");
    save_screen_screenshot(m_win, "photo_signature_over_main_window_" + screen_name());
}

TEST_F(PhotoSignatureWindow, EachPresetSavesItsPixelsAndDpiAsJpegAndPng)
{
    const std::string path = (m_dir.path() / "face.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::halves(1600, 1200), path).ok());
    open(path);
    struct Case {
        const char* preset;
        Size output;
    };
    const Case cases[] = {
        { "Passport Photo 35 × 45 mm", { 413, 531 } }, { "Passport Photo 2 × 2 inch", { 600, 600 } },
        { "Photo 25 × 35 mm", { 295, 413 } }, { "Signature 60 × 20 mm", { 709, 236 } },
        { "Signature 50 × 20 mm", { 591, 236 } }, { "Signature 45 × 15 mm", { 531, 177 } },
    };
    for (const auto& c : cases) {
        choose("Custom", c.preset);
        for (const char* format : { "JPG", "PNG" }) {
            choose("JPG", format);
            const std::string out = util::utf8_of(m_dir.path() / util::path_from_utf8(std::string(c.preset) + "." + format));
            dialogs().clear();
            dialogs().answer_file(out);
            dialogs().answer_yes();
            press(m_win, "▣\nRESIZE & SAVE");
            ASSERT_EQ(dialogs().calls().size(), 2u) << c.preset;
            EXPECT_EQ(dialogs().calls()[0].file_options.initial_file, "face_resized");
            EXPECT_EQ(dialogs().calls()[0].file_options.default_extension, std::string(format) == "JPG" ? ".jpg" : ".png");
            EXPECT_EQ(dialogs().calls()[1].title + "|" + dialogs().calls()[1].text, "Success|Photo / Signature saved successfully.\n\n" + out);
            const auto bytes = photo_fixtures::read_bytes(out);
            auto decoded = imaging::decode(bytes);
            ASSERT_TRUE(decoded.ok()) << out;
            EXPECT_EQ((Size { decoded->width(), decoded->height() }), c.output) << c.preset << " " << format;
            EXPECT_EQ(bytes[0], std::string(format) == "JPG" ? 0xFF : 0x89);
            auto dpi = imaging::read_resolution(bytes);
            ASSERT_TRUE(dpi.ok());
            EXPECT_NEAR(dpi->x_dpi, 300, 0.5) << c.preset << " " << format;
            EXPECT_NEAR(dpi->y_dpi, 300, 0.5) << c.preset << " " << format;
            EXPECT_LE(bytes.size(), 100u * 1024);
        }
    }
}

TEST_F(PhotoSignatureWindow, ACornerDragKeepsTheExactRatioAndResamplesNothing)
{
    const std::string path = (m_dir.path() / "portrait.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::halves(1500, 1000), path).ok());
    open(path);
    choose("Custom", "Passport Photo 35 × 45 mm");
    auto before = outline();
    ASSERT_TRUE(before);
    const double x2 = (*before)[2], y2 = (*before)[3];
    // A mark in the shown picture survives only if nothing resamples it.
    const std::string photo = shown_photo();
    ASSERT_FALSE(photo.empty());
    tk::call({ photo, "put", "#00ff00", "-to", 0, 0, 1, 1 });

    // Pull the bottom-right corner up and left, in steps, as a hand would.
    mouse(m_canvas, "<ButtonPress-1>", x2, y2);
    EXPECT_EQ(m_canvas.cget("-cursor"), "sizing");
    for (int step = 1; step <= 8; ++step)
        mouse(m_canvas, "<B1-Motion>", x2 - 12 * step, y2 - 9 * step);
    pump();
    const imaging::Image after = photo_pixels(shown_photo());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(shown_photo(), photo);
    EXPECT_EQ(after.pixel(0, 0)[1], 255) << "a drag redraws the box, not the picture";
    auto during = outline();
    ASSERT_TRUE(during);
    const double w = (*during)[2] - (*during)[0], h = (*during)[3] - (*during)[1];
    EXPECT_LT(w, (*before)[2] - (*before)[0]);
    EXPECT_NEAR(w / h, 413.0 / 531.0, 0.01) << "the exact ratio holds while dragging";
    EXPECT_NEAR((*during)[0], (*before)[0], 1.0) << "the opposite corner stays";
    EXPECT_NEAR((*during)[1], (*before)[1], 1.0);
    mouse(m_canvas, "<ButtonRelease-1>", x2 - 96, y2 - 72);
    pump();
    EXPECT_EQ(m_canvas.cget("-cursor"), "crosshair");
    // The info line names the new crop, in the output's proportions.
    const std::string line = info();
    EXPECT_EQ(line.rfind("Crop ", 0), 0u) << line;
    EXPECT_NE(line.find("Output 413 × 531px"), std::string::npos) << line;
    save_screenshot(m_win, "photo_signature_after_corner_drag");
}

TEST_F(PhotoSignatureWindow, TheWheelZoomsResetRefitsAndTheCropButtonReports)
{
    const std::string path = (m_dir.path() / "wide.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::halves(3000, 2000), path).ok());
    open(path);
    auto fitted = outline();
    ASSERT_TRUE(fitted);
    const std::string photo = shown_photo();
    const int fit_width = photo_pixels(photo).width();

    // One wheel step away from the operator zooms in by 1.08: the picture is drawn larger.
    tk::call({ "event", "generate", m_canvas.path(), "<Button-4>", "-x", 20, "-y", 20 });
    pump();
    auto zoomed = outline();
    ASSERT_TRUE(zoomed);
    EXPECT_NEAR(((*zoomed)[2] - (*zoomed)[0]) / ((*fitted)[2] - (*fitted)[0]), 1.08, 0.01);
    EXPECT_GT(photo_pixels(shown_photo()).width(), fit_width);

    // A drag on the body moves the box; the crop button keeps it and says how to edit it.
    mouse(m_canvas, "<ButtonPress-1>", ((*zoomed)[0] + (*zoomed)[2]) / 2, ((*zoomed)[1] + (*zoomed)[3]) / 2);
    EXPECT_EQ(m_canvas.cget("-cursor"), "fleur");
    mouse(m_canvas, "<B1-Motion>", ((*zoomed)[0] + (*zoomed)[2]) / 2 + 40, ((*zoomed)[1] + (*zoomed)[3]) / 2);
    mouse(m_canvas, "<ButtonRelease-1>", ((*zoomed)[0] + (*zoomed)[2]) / 2 + 40, ((*zoomed)[1] + (*zoomed)[3]) / 2);
    pump();
    press(m_win, "✂\nCROP");
    EXPECT_EQ(status(), "Crop active • Drag inside the orange box to move • Drag handles to resize");
    auto moved = outline();
    ASSERT_TRUE(moved);
    EXPECT_NEAR((*moved)[0] - (*zoomed)[0], 40, 1.5);

    // Reset puts the centred box back and fits the view again.
    press(m_win, "↺\nRESET CROP");
    pump();
    EXPECT_EQ(*outline(), *fitted);
    EXPECT_EQ(photo_pixels(shown_photo()).width(), fit_width);
}

TEST_F(PhotoSignatureWindow, AKbTargetIsMetOrTheWarningSaysWhatWasReached)
{
    const std::string path = (m_dir.path() / "grain.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::noise(1000, 1000), path).ok());
    open(path);

    // 600 × 600 of noise is far above 30 KB at the first quality: the search lowers it and shrinks.
    type_into(entry(3), "30");
    const std::string met = (m_dir.path() / "met.jpg").string();
    dialogs().answer_file(met);
    dialogs().answer_yes();
    // The search runs under the busy cursor over the resizer, gone before the result is shown.
    tk::call({ "proc", "::kl_note_busy", "args", "lappend ::kl_busy [lrange [lindex $args 0] 0 2]" });
    tk::call({ "set", "::kl_busy", "" });
    tk::call({ "trace", "add", "execution", "tk", "enter", "::kl_note_busy" });
    press(m_win, "▣\nRESIZE & SAVE");
    tk::call({ "trace", "remove", "execution", "tk", "enter", "::kl_note_busy" });
    const std::string held = "{tk busy hold} {tk busy forget}";
    EXPECT_NE(tk::call_text({ "set", "::kl_busy" }).find(held), std::string::npos) << tk::call_text({ "set", "::kl_busy" });
    EXPECT_EQ(tk::call_text({ "tk", "busy", "status", m_win.path() }), "0");
    EXPECT_EQ(message_boxes(dialogs().calls()).back().title, "Success");
    EXPECT_LE(std::filesystem::file_size(met), 30u * 1024);
    // Met only by shrinking: the success names the pixels written.
    auto shrunk = imaging::decode(photo_fixtures::read_bytes(met));
    ASSERT_TRUE(shrunk.ok());
    ASSERT_LT(shrunk->width(), 600);
    EXPECT_EQ(message_boxes(dialogs().calls()).back().text,
        "Photo / Signature saved successfully.\nTo meet the target size it was saved at " + std::to_string(shrunk->width()) + " × "
            + std::to_string(shrunk->height()) + "px (asked for 600 × 600px).\n\n" + met);

    // As PNG, noise stays over 1 KB even at 80 × 80: saved, and said so.
    choose("JPG", "PNG");
    type_into(entry(3), "1");
    const std::string missed = (m_dir.path() / "missed.png").string();
    dialogs().clear();
    dialogs().answer_file(missed);
    dialogs().answer_yes();
    press(m_win, "▣\nRESIZE & SAVE");
    const auto boxes = message_boxes(dialogs().calls());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, DialogCall::Kind::Warning);
    EXPECT_EQ(boxes[0].title, "Target Size Not Met");
    EXPECT_NE(boxes[0].text.find("80 × 80px"), std::string::npos) << boxes[0].text;
    EXPECT_GT(std::filesystem::file_size(missed), 1024u);
    EXPECT_EQ(info(), "Output 80 × 80px • 300 DPI • Target not met");

    // A target that reads as infinite writes nothing.
    type_into(entry(3), "inf");
    const std::string infinite = (m_dir.path() / "infinite.png").string();
    dialogs().clear();
    dialogs().answer_file(infinite);
    press(m_win, "▣\nRESIZE & SAVE");
    EXPECT_EQ(message_boxes(dialogs().calls()).back().title, "Save Error");
    EXPECT_FALSE(std::filesystem::exists(infinite));
}

// An edited output size once left the square box in place and stretched its cut to 413 × 531 while
// reporting success. With the exact ratio on, the box follows the typed size before the cut.
TEST_F(PhotoSignatureWindow, ATypedSizeBringsTheBoxToItsProportionsBeforeTheCut)
{
    // Red margins 120 px wide at the left and right of a blue square: a 413 × 531 box centred on it
    // (from 134 to 1067) holds no red, the whole square does.
    imaging::Image picture(1200, 1200, imaging::Mode::RGB);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1200; ++x) {
            const bool margin = x < 120 || x >= 1080;
            picture.pixel(x, y)[0] = margin ? 230 : 0;
            picture.pixel(x, y)[2] = margin ? 0 : 230;
        }
    const std::string path = (m_dir.path() / "margins.png").string();
    ASSERT_TRUE(imaging::save_png(picture, path).ok());
    open(path);
    ASSERT_EQ(info(), "Crop 1200 × 1200px • Output 600 × 600px • 300 DPI • Target 100 KB");
    type_into(entry(1), "413");
    type_into(entry(2), "531");
    const std::string out = save_as("typed.jpg");
    ASSERT_EQ(message_boxes(dialogs().calls()).size(), 1u);
    EXPECT_EQ(message_boxes(dialogs().calls())[0].title, "Success");
    auto drawn = outline();
    ASSERT_TRUE(drawn);
    EXPECT_NEAR(((*drawn)[2] - (*drawn)[0]) / ((*drawn)[3] - (*drawn)[1]), 933.0 / 1200.0, 0.005) << "the view shows the box that was cut";
    auto saved = imaging::decode(photo_fixtures::read_bytes(out));
    ASSERT_TRUE(saved.ok());
    ASSERT_EQ((Size { saved->width(), saved->height() }), (Size { 413, 531 }));
    int reddest = 0;
    for (int y = 0; y < saved->height(); y += 7)
        for (int x : { 0, 1, 2, 410, 411, 412 })
            reddest = std::max<int>(reddest, saved->pixel(x, y)[0]);
    EXPECT_LT(reddest, 60) << "the margins outside the box were stretched into the photo";
    EXPECT_EQ(info(), "Output 413 × 531px • 300 DPI • Target applied");
}

// A plain click on the canvas, away from the box, ends in the release's snap: the box takes the
// proportions typed since. 1500 × 1000 with a square output: the box [250, 0, 1250, 1000]; 709 × 236
// (3.004 : 1) shortens it about its centre to 1000 / 3.004 = 332.9, so 333 px from row 334.
TEST_F(PhotoSignatureWindow, AClickAwayFromTheBoxSnapsItToTheTypedProportions)
{
    const std::string path = (m_dir.path() / "wide.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::halves(1500, 1000), path).ok());
    open(path);
    ASSERT_EQ(info(), "Crop 1000 × 1000px • Output 600 × 600px • 300 DPI • Target 100 KB");
    const Mapping at = mapping(1500, { 250, 0, 1250, 1000 });
    type_into(entry(1), "709");
    type_into(entry(2), "236");
    mouse(m_canvas, "<ButtonPress-1>", at.x(100), at.y(500));
    mouse(m_canvas, "<B1-Motion>", at.x(140), at.y(520));
    mouse(m_canvas, "<ButtonRelease-1>", at.x(140), at.y(520));
    pump();
    EXPECT_EQ(info(), "Crop 1000 × 333px • Output 709 × 236px • 300 DPI • Target 100 KB");
    auto drawn = outline();
    ASSERT_TRUE(drawn);
    EXPECT_NEAR((*drawn)[1], at.y(334), 1.0);
    EXPECT_NEAR((*drawn)[3], at.y(667), 1.0);
}

// With the exact ratio off, a side handle moves its own edge only; a preset turns the ratio back on
// and brings the box to its proportions, and the next drag keeps them.
TEST_F(PhotoSignatureWindow, WithTheExactRatioOffAHandleMovesItsEdgeOnlyUntilAPresetTurnsItOn)
{
    const std::string path = (m_dir.path() / "small.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::halves(600, 400), path).ok());
    open(path);
    ASSERT_EQ(info(), "Crop 400 × 400px • Output 600 × 600px • 300 DPI • Target 100 KB");
    const Mapping at = mapping(600, { 100, 0, 500, 400 });
    press(m_win, "✓ Exact Target Ratio");
    ASSERT_EQ(variable_of("✓ Exact Target Ratio"), "0");

    // The right edge pulled in by about 60 image pixels: the height stays the image's.
    mouse(m_canvas, "<ButtonPress-1>", at.x(500), at.y(200));
    for (int step = 1; step <= 6; ++step)
        mouse(m_canvas, "<B1-Motion>", at.x(500 - 10 * step), at.y(200));
    mouse(m_canvas, "<ButtonRelease-1>", at.x(440), at.y(200));
    pump();
    const Size free = crop_in_info();
    EXPECT_LT(free.width, 350) << info();
    EXPECT_GT(free.width, 320) << info();
    EXPECT_EQ(free.height, 400) << info() << ": the exact ratio is off";

    // The passport preset: exact ratio on, the box narrowed to 400 × 413 / 531 = 311.1 px.
    choose("Custom", "Passport Photo 35 × 45 mm");
    EXPECT_EQ(variable_of("✓ Exact Target Ratio"), "1");
    EXPECT_EQ(info(), "Crop 311 × 400px • Output 413 × 531px • 300 DPI • Target 100 KB");

    // Now the bottom edge pulled up: the width follows the output's proportions.
    auto drawn = outline();
    ASSERT_TRUE(drawn);
    const double bottom_x = ((*drawn)[0] + (*drawn)[2]) / 2, bottom_y = (*drawn)[3];
    mouse(m_canvas, "<ButtonPress-1>", bottom_x, bottom_y);
    for (int step = 1; step <= 6; ++step)
        mouse(m_canvas, "<B1-Motion>", bottom_x, bottom_y - 10 * at.zoom * step);
    mouse(m_canvas, "<ButtonRelease-1>", bottom_x, bottom_y - 60 * at.zoom);
    pump();
    const Size followed = crop_in_info();
    EXPECT_LT(followed.height, 400);
    EXPECT_NEAR(followed.width, followed.height * 413.0 / 531.0, 1.0) << info();
}

// "Signature" with the preset still "Custom" applies the first signature preset, 60 × 20 mm; with
// another preset chosen it keeps that one.
TEST_F(PhotoSignatureWindow, SignatureTakesTheFirstSignaturePresetOnlyFromCustom)
{
    const std::string path = (m_dir.path() / "sign.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::halves(1400, 500), path).ok());
    open(path);
    press(m_win, "✓ Exact Target Ratio");
    press(m_win, "✎ Signature");
    pump();
    EXPECT_EQ(preset(), "Signature 60 × 20 mm");
    EXPECT_EQ(entry_text(1), "60.00");
    EXPECT_EQ(entry_text(2), "20.00");
    EXPECT_EQ(variable_of("✓ Exact Target Ratio"), "1");
    EXPECT_NE(info().find("Output 709 × 236px"), std::string::npos) << info();

    choose("Custom", "Photo 25 × 35 mm");
    press(m_win, "▣ Photo");
    press(m_win, "✎ Signature");
    pump();
    EXPECT_EQ(preset(), "Photo 25 × 35 mm");
    EXPECT_EQ(entry_text(1), "25.00");
    EXPECT_EQ(entry_text(2), "35.00");
    EXPECT_NE(info().find("Output 295 × 413px"), std::string::npos) << info();
}

// The DPI field is the file's DPI and the millimetres' scale; a DPI no file can carry is refused by name
// before the dialog.
TEST_F(PhotoSignatureWindow, TheDpiFieldIsTheFilesDpiAndAnUnusableOneIsNamed)
{
    const std::string path = (m_dir.path() / "face.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::textured_photo(900, 1100), path).ok());
    open(path);
    choose("Custom", "Passport Photo 35 × 45 mm");
    type_into(entry(0), "150");
    const std::string out = save_as("at150.jpg");
    ASSERT_EQ(message_boxes(dialogs().calls()).back().title, "Success");
    const auto bytes = photo_fixtures::read_bytes(out);
    auto decoded = imaging::decode(bytes);
    ASSERT_TRUE(decoded.ok());
    // 35 mm and 45 mm at 150 DPI: 206.7 and 265.7 px.
    EXPECT_EQ((Size { decoded->width(), decoded->height() }), (Size { 207, 266 }));
    EXPECT_NEAR(imaging::read_resolution(bytes)->x_dpi, 150, 0.5);
    EXPECT_NEAR(imaging::read_resolution(bytes)->y_dpi, 150, 0.5);

    for (const char* dpi : { "0", "-20", "70000" }) {
        type_into(entry(0), dpi);
        dialogs().clear();
        press(m_win, "▣\nRESIZE & SAVE");
        ASSERT_EQ(dialogs().calls().size(), 1u) << dpi << ": no save dialog";
        EXPECT_EQ(dialogs().calls()[0].title, "Resize & Save");
        EXPECT_EQ(dialogs().calls()[0].text, std::string("Enter a DPI from 1 to 65535: the DPI field holds ") + dpi + ".");
    }
}

// Answers every dialog through the test's scripted dialogs, and as the save dialog hands back its
// name, the resizer is closed by its close box: the window went while its save dialog was up.
class ClosedWhileSaving final : public tk::Dialogs {
public:
    explicit ClosedWhileSaving(tk::Toplevel closing) : m_closing(std::move(closing)) {}
    bool message(tk::MessageKind kind, const std::string& title, const std::string& text, const tk::Widget& parent) override
    {
        return scripted->message(kind, title, text, parent);
    }
    std::optional<std::string> open_file(const tk::FileDialogOptions& options, const tk::Widget& parent) override
    {
        return scripted->open_file(options, parent);
    }
    std::optional<std::string> save_file(const tk::FileDialogOptions& options, const tk::Widget& parent) override
    {
        std::optional<std::string> answer = scripted->save_file(options, parent);
        tk::call({ tk::call_text({ "wm", "protocol", m_closing.path(), "WM_DELETE_WINDOW" }) });
        return answer;
    }
    std::unique_ptr<tk::Dialogs> scripted;

private:
    tk::Toplevel m_closing;
};

// A resizer closed while its save dialog was open writes nothing and says nothing, whatever name the
// dialog gave.
TEST_F(PhotoSignatureWindow, AResizerClosedWhileItsSaveDialogWasOpenWritesNothing)
{
    const std::string path = (m_dir.path() / "face.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::textured_photo(600, 800), path).ok());
    open(path);
    const std::string out = (m_dir.path() / "closed.jpg").string();
    dialogs().clear();
    dialogs().answer_file(out);
    {
        auto closing = std::make_unique<ClosedWhileSaving>(m_win);
        ClosedWhileSaving& installed = *closing;
        installed.scripted = tk::set_dialogs(std::move(closing));
        // The scripted dialogs come back however this block is left.
        struct Restore {
            ClosedWhileSaving& installed;
            ~Restore() { tk::set_dialogs(std::move(installed.scripted)); }
        } restore { installed };
        press(m_win, "▣\nRESIZE & SAVE");
        pump();
    }
    EXPECT_FALSE(m_win.exists());
    EXPECT_TRUE(m_doc.exists());
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].kind, DialogCall::Kind::SaveFile);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The document resizer's export shares the search: a target the quality steps alone cannot reach is met
// by shrinking, and one that cannot be met at all is said so instead of "File saved successfully.".
using DocExportTargetFromMainWindow = MainWindowTest;

TEST_F(DocExportTargetFromMainWindow, AReachableTargetIsMetAndAnUnreachableOneWarns)
{
    press(m_top, "📄 Doc Resizer");
    pump_for(200);
    tk::Toplevel doc = window_titled("Kestrolane - Document Resizer");
    ASSERT_FALSE(doc.empty());
    const std::string page = (m_dir.path() / "scan.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::noise(1200, 900), page).ok());
    dialogs().answer_file(page);
    press(doc, "▣\nOPEN");
    pump_for(150);
    std::vector<tk::Widget> entries; // width, height, target
    tk::Widget output;
    for (const tk::Widget& widget : descendants(doc)) {
        if (widget.widget_class() == "Entry" || widget.widget_class() == "TEntry")
            entries.push_back(widget);
        if (widget.widget_class() == "TCombobox" && widget.cget("-values") == "JPG PNG PDF")
            output = widget;
    }
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_FALSE(output.empty());

    type_into(entries[2], "50");
    const std::string met = (m_dir.path() / "scan.jpg").string();
    dialogs().clear();
    dialogs().answer_file(met);
    tk::call({ "proc", "::kl_note_busy", "args", "lappend ::kl_busy [lrange [lindex $args 0] 0 3]" });
    tk::call({ "set", "::kl_busy", "" });
    tk::call({ "trace", "add", "execution", "tk", "enter", "::kl_note_busy" });
    press(doc, "▣\nSAVE");
    tk::call({ "trace", "remove", "execution", "tk", "enter", "::kl_note_busy" });
    const std::string busy = tk::call_text({ "set", "::kl_busy" });
    EXPECT_NE(busy.find("{tk busy hold " + doc.path() + "} {tk busy forget " + doc.path() + "}"), std::string::npos) << busy;
    ASSERT_EQ(message_boxes(dialogs().calls()).size(), 1u);
    EXPECT_EQ(message_boxes(dialogs().calls())[0].title, "Export Complete");
    EXPECT_LE(std::filesystem::file_size(met), 50u * 1024);
    auto shrunk = imaging::decode(photo_fixtures::read_bytes(met));
    ASSERT_TRUE(shrunk.ok());
    ASSERT_LT(shrunk->width(), 1200);
    EXPECT_EQ(message_boxes(dialogs().calls())[0].text, "File saved successfully.\nTo meet the target size it was saved at "
            + std::to_string(shrunk->width()) + " × " + std::to_string(shrunk->height()) + "px (asked for 1200 × 900px).\n\n" + met);

    tk::call({ output.path(), "set", "PNG" });
    type_into(entries[2], "1");
    const std::string missed = (m_dir.path() / "scan.png.out.png").string();
    dialogs().clear();
    dialogs().answer_file(missed);
    press(doc, "▣\nSAVE");
    const auto boxes = message_boxes(dialogs().calls());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, DialogCall::Kind::Warning);
    EXPECT_EQ(boxes[0].title, "Target Size Not Met");
    EXPECT_NE(boxes[0].text.find("107 × 80px"), std::string::npos) << boxes[0].text << ": the page's proportions, its smaller side at 80";
    EXPECT_TRUE(std::filesystem::exists(missed));
}

} // namespace
