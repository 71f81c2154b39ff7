/*
 * Shows one picture with a crop box to drag, reads the size, DPI and target fields, and saves the
 * cropped part at the size asked for. The session holds the picture and the box; the window turns
 * canvas points into image points for it and redraws when it reports a change. Field texts are
 * read afresh for each use, so no parsed copy can go stale. Zooming and fitting change m_view and
 * end in render(), which draws the picture, then the crop overlay, and then refreshes the info
 * line.
 */
#include "doc_resize_studio/photo_signature_resize.hpp"

#include "doc_resize_studio/doc_resize_module.hpp"
#include "doc_resize_studio/resize_look.hpp"
#include "tk/busy_cursor.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"

#include <algorithm>
#include <cctype>

namespace doc_resize {
namespace {

constexpr const char* TITLE = "Kestrolane - Photo / Signature Resize";
constexpr int MIN_WIDTH = 900;
constexpr int MIN_HEIGHT = 620;

constexpr const char* NOTICE_TEXT = "⚠ LOCAL PROCESSING • Use genuine user-provided files • Kestrolane does not edit or fabricate document information";
constexpr const char* DROP_TEXT = "⇩  DRAG & DROP JPG / PNG / BMP / TIFF / WEBP HERE  •  OR USE OPEN IMAGE";
constexpr const char* CROP_ACTIVE = "Crop active • Drag inside the orange box to move • Drag handles to resize";

// These three are canvas pixels, not image pixels, so the handles and the label keep their size
// and spacing on screen at any zoom.
constexpr int HANDLE_HALF = 7;
constexpr int LABEL_LIFT = 12;
constexpr int LABEL_TOP = 15;

std::string upper_case(std::string text)
{
    // The parameter is unsigned because toupper is undefined for negative values, which a plain
    // char can hold for bytes outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

imaging::Size photo_signature_window_size(imaging::Size screen)
{
    // A screen of 1024 × 700 leaves at most 994 × 640. The floor of 1 × 1 does no more than keep
    // the size positive; the window's working minimum is set with minsize() in the constructor.
    return tk::fit_to_screen(PHOTO_SIGNATURE_WINDOW_SIZE, screen, { 30, 60 }, { 1, 1 });
}

PhotoSignatureResize::PhotoSignatureResize(const tk::Widget& parent)
    : win(parent, { { "-background", look::HEADER } })
{
    win.title(TITLE);
    win.transient(parent);
    // The grab keeps the operator's input in this window while it is open, so the parent cannot be
    // worked at the same time.
    win.grab_set();
    // The title bar's close button takes the same road as the ✕ button in the header.
    win.protocol("WM_DELETE_WINDOW", [this] { close(); });
    center_window();
    win.minsize(MIN_WIDTH, MIN_HEIGHT);
    build_ui();
}

void PhotoSignatureResize::center_window()
{
    // Lets Tk finish its pending layout work before the window is measured and placed.
    tk::update_idletasks();
    const imaging::Size size = photo_signature_window_size({ win.screen_width(), win.screen_height() });
    win.centre_on_screen(size.width, size.height);
}

void PhotoSignatureResize::close()
{
    // Both close buttons lead here; a call that finds the window already gone does nothing.
    tk::guarded([this] {
        if (win.exists())
            win.destroy();
    });
}

void PhotoSignatureResize::label_entry(const tk::Widget& parent, const std::string& label, const tk::StringVar& variable,
    int width, int col) const
{
    // The frame, label and entry objects are handles, so the widgets stay on screen after these
    // locals go. The entry is tied to its variable by name, so the variable has to live as long as
    // the entry; the callers pass members.
    tk::Frame box(parent, { { "-bg", look::HEADER } });
    box.grid({ { "-row", 0 }, { "-column", col }, { "-padx", 4 }, { "-sticky", "w" } });
    tk::Label(box, { { "-text", label }, { "-bg", look::HEADER }, { "-fg", look::HEADING }, { "-font", tk::font(look::LABEL_FONT) } })
        .pack({ { "-anchor", "w" } });
    tk::ThemedEntry(box, { { "-textvariable", variable.name() }, { "-width", width } })
        .pack({ { "-pady", tk::Word { 2, 0 } } });
}

// The label is returned unplaced, because the unit row packs its captions while the value row puts
// them in a grid. Tk does not allow both managers among the children of one frame.
tk::Label PhotoSignatureResize::caption(const tk::Widget& parent, const std::string& text, const tk::Font& font) const
{
    return tk::Label(parent, { { "-text", text }, { "-bg", look::HEADER }, { "-fg", look::HEADING }, { "-font", tk::font(font) } });
}

void PhotoSignatureResize::build_ui()
{
    build_header();
    build_notice();
    // The preview panel takes whatever height the other bands leave, so it is packed last of all
    // below and the bands under it are packed first at the bottom.
    tk::Frame preview_panel(win, { { "-bg", look::PHOTO_PREVIEW }, { "-bd", 1 }, { "-relief", "solid" } });
    const tk::Frame drop = build_drop_hint();
    const tk::Frame settings = build_settings();
    tk::Label status(win, { { "-textvariable", status_var.name() }, { "-bg", look::DOC_PANEL }, { "-fg", look::STATUS_TEXT }, { "-anchor", "w" },
                              { "-font", tk::font(look::STATUS_FONT) }, { "-height", 1 } });

    // The bands in their order from the top: the fixed ones keep their heights however small the
    // window, the preview panel gives way (packing it last lets it shrink first).
    status.pack({ { "-side", "bottom" }, { "-fill", "x" }, { "-padx", 10 }, { "-pady", tk::Word { 5, 0 } } });
    // Each band packed to the bottom lands above the one before it: the status line lowest, the
    // settings over it and the drop hint on top.
    settings.pack({ { "-side", "bottom" }, { "-fill", "x" }, { "-padx", 10 }, { "-pady", tk::Word { 6, 0 } } });
    drop.pack({ { "-side", "bottom" }, { "-fill", "x" }, { "-padx", 10 } });
    preview_panel.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 10 }, { "-pady", tk::Word { 10, 6 } } });
    build_canvas(preview_panel);

    // The unit is chosen through set_unit() so that the buttons get their colours and the info
    // line is refreshed. It comes last because the buttons must exist by then.
    set_unit("Pixels");
}

void PhotoSignatureResize::build_header()
{
    tk::Frame top(win, { { "-bg", look::HEADER }, { "-height", 74 } });
    top.pack({ { "-fill", "x" } });
    // Without this the frame would shrink or grow to fit its buttons and ignore the height of 74.
    // The other fixed bands turn propagation off for the same reason.
    top.pack_propagate(false);
    tk::Frame brand(top, { { "-bg", look::HEADER } });
    brand.pack({ { "-side", "left" }, { "-padx", tk::Word { 18, 12 } } });
    tk::Label(brand, { { "-text", "▣" }, { "-bg", look::HEADER }, { "-fg", look::BLUE }, { "-font", tk::font(look::PHOTO_MARK_FONT) } })
        .pack({ { "-side", "left" }, { "-padx", tk::Word { 0, 9 } } });
    tk::Label(brand, { { "-text", "PHOTO / SIGNATURE RESIZE" }, { "-bg", look::HEADER }, { "-fg", look::HEADING }, { "-font", tk::font(look::PHOTO_TITLE_FONT) } })
        .pack({ { "-side", "left" } });
    tk::Frame tools(top, { { "-bg", look::HEADER } });
    tools.pack({ { "-side", "left" }, { "-fill", "y" }, { "-pady", 8 } });
    // Face, colour, action and width of each tool, in order from the left. The actions hold this,
    // so the object must stay alive and in place for as long as its buttons can be pressed.
    const std::vector<std::tuple<std::string, const char*, std::function<void()>, int>> buttons {
        { "▣\nOPEN IMAGE", look::BLUE, [this] { open_image(); }, 10 },
        { "✂\nCROP", look::ORANGE, [this] { activate_crop(); }, 10 },
        { "↺\nRESET CROP", look::QUIET, [this] { reset_crop(); }, 10 },
        { "▣\nRESIZE & SAVE", look::GREEN, [this] { resize_and_save(); }, 13 },
    };
    for (const auto& [text, colour, command, width] : buttons)
        tk::flat_button(tools, text, colour, look::PHOTO_BUTTON.of_width(width), command).pack({ { "-side", "left" }, { "-padx", 2 }, { "-fill", "y" } });
    tk::flat_button(top, "✕", look::PHOTO_RED, look::PHOTO_BUTTON.of_width(4), [this] { close(); })
        .pack({ { "-side", "right" }, { "-padx", 15 }, { "-pady", 10 }, { "-fill", "y" } });
}

void PhotoSignatureResize::build_notice()
{
    tk::Frame legal(win, { { "-bg", look::NOTICE }, { "-height", 29 } });
    legal.pack({ { "-fill", "x" } });
    legal.pack_propagate(false);
    tk::Label(legal, { { "-text", NOTICE_TEXT }, { "-bg", look::NOTICE }, { "-fg", look::NOTICE_TEXT }, { "-anchor", "w" }, { "-font", tk::font(look::LABEL_FONT) } })
        .pack({ { "-fill", "x" }, { "-padx", 10 } });
}

// The band is returned unpacked, because build_ui() decides the packing order; build_settings()
// does the same.
tk::Frame PhotoSignatureResize::build_drop_hint()
{
    tk::Frame drop(win, { { "-bg", look::PHOTO_DROP }, { "-height", 34 } });
    drop.pack_propagate(false);
    tk::Label(drop, { { "-text", DROP_TEXT }, { "-bg", look::PHOTO_DROP }, { "-fg", look::PHOTO_DROP_TEXT }, { "-font", tk::font(look::LABEL_FONT) } })
        .pack({ { "-expand", 1 } });
    return drop;
}

tk::Frame PhotoSignatureResize::build_settings()
{
    tk::Frame settings(win, { { "-bg", look::HEADER }, { "-height", 145 } });
    // The height stays at 145 whatever is put inside, so a further row would be cut off at the
    // bottom unless the height is raised as well.
    settings.pack_propagate(false);
    build_unit_row(settings);
    build_value_row(settings);
    tk::Label(settings, { { "-textvariable", info_var.name() }, { "-bg", look::HEADER }, { "-fg", look::BLUE }, { "-anchor", "w" }, { "-font", tk::font(look::LABEL_FONT) } })
        .pack({ { "-fill", "x" }, { "-pady", tk::Word { 5, 0 } } });
    return settings;
}

void PhotoSignatureResize::build_unit_row(const tk::Frame& settings)
{
    tk::Frame unitrow(settings, { { "-bg", look::HEADER } });
    unitrow.pack({ { "-fill", "x" }, { "-pady", tk::Word { 0, 5 } } });
    caption(unitrow, "RESIZE IN", look::BUTTON_FONT).pack({ { "-side", "left" }, { "-padx", tk::Word { 2, 8 } } });
    // Emptied before it is filled, so set_unit() never configures a button from an earlier build.
    m_unit_buttons.clear();
    for (const auto& [unit, colour] : { std::pair { "Pixels", look::BLUE }, std::pair { "MM", look::PHOTO_CYAN }, std::pair { "CM", look::PHOTO_PURPLE } }) {
        // One string serves as the button's face, the text handed to set_unit() and the key
        // set_unit() compares. The closure needs its own copy, since the loop variable is gone
        // when the button is pressed.
        const std::string name = unit;
        tk::Button button = tk::flat_button(unitrow, name, colour, look::PHOTO_BUTTON.of_width(9), [this, name] { set_unit(name); });
        button.pack({ { "-side", "left" }, { "-padx", 2 } });
        m_unit_buttons.emplace_back(name, button);
    }
    caption(unitrow, "PRESET", look::BUTTON_FONT).pack({ { "-side", "left" }, { "-padx", tk::Word { 18, 5 } } });
    m_preset_combo = tk::Combobox(unitrow, { { "-textvariable", preset_var.name() }, { "-state", "readonly" }, { "-width", 28 } });
    // The names come from the same table find_preset() searches, and the list is read-only, so a
    // name chosen here is found there.
    std::vector<std::string> names;
    for (const Preset& preset : PRESETS())
        names.push_back(preset.name);
    m_preset_combo.set_values(names);
    m_preset_combo.pack({ { "-side", "left" } });
    m_preset_combo.on_selected([this] { apply_preset(); });
    caption(unitrow, "TYPE", look::BUTTON_FONT).pack({ { "-side", "left" }, { "-padx", tk::Word { 18, 5 } } });
    // Both buttons share one variable, which lets Tk show a single choice. type_changed() compares
    // against "Signature", so that value has to stay the same in both places.
    for (const auto& [text, value, padx] : { std::tuple { "▣ Photo", "Photo", 0 }, std::tuple { "✎ Signature", "Signature", 5 } }) {
        tk::Radiobutton(unitrow, { { "-text", text }, { "-value", value }, { "-variable", type_var.name() }, { "-bg", look::HEADER },
                                     { "-activebackground", look::HEADER }, { "-fg", look::HEADING }, { "-font", tk::font(look::LABEL_FONT) },
                                     { "-command", [this] { type_changed(); } } })
            .pack({ { "-side", "left" }, { "-padx", padx } });
    }
}

void PhotoSignatureResize::build_value_row(const tk::Frame& settings)
{
    tk::Frame values(settings, { { "-bg", look::HEADER } });
    values.pack({ { "-fill", "x" } });
    label_entry(values, "DPI", dpi_var, 7, 0);
    label_entry(values, "WIDTH", width_var, 9, 1);
    label_entry(values, "HEIGHT", height_var, 9, 2);
    // The two check boxes take columns 3 and 4 and the captions and fields after them have fixed
    // columns from 5 on. A third box in this loop would land on the TARGET caption unless those
    // are moved along.
    int column = 3;
    // Pointers are used so that the boxes are bound to the member variables that save_fields()
    // later reads, not to copies.
    for (const auto& [text, variable] : { std::pair<const char*, const tk::BoolVar*> { "✓ Maintain Ratio", &keep_ratio_var },
             std::pair<const char*, const tk::BoolVar*> { "✓ Exact Target Ratio", &exact_ratio_var } }) {
        tk::Checkbutton(values, { { "-text", text }, { "-variable", variable->name() }, { "-bg", look::HEADER }, { "-activebackground", look::HEADER },
                                    { "-fg", look::HEADING }, { "-font", tk::font(look::LABEL_FONT) } })
            .grid({ { "-row", 0 }, { "-column", column++ }, { "-padx", 10 } });
    }
    caption(values, "TARGET", look::LABEL_FONT).grid({ { "-row", 0 }, { "-column", 5 }, { "-padx", tk::Word { 12, 3 } } });
    tk::ThemedEntry(values, { { "-textvariable", target_var.name() }, { "-width", 8 } }).grid({ { "-row", 0 }, { "-column", 6 } });
    tk::Combobox target_unit(values, { { "-textvariable", target_unit_var.name() }, { "-state", "readonly" }, { "-width", 4 } });
    target_unit.set_values({ "KB", "MB" });
    target_unit.grid({ { "-row", 0 }, { "-column", 7 }, { "-padx", 3 } });
    caption(values, "OUTPUT", look::LABEL_FONT).grid({ { "-row", 0 }, { "-column", 8 }, { "-padx", tk::Word { 10, 3 } } });
    tk::Combobox output(values, { { "-textvariable", output_var.name() }, { "-state", "readonly" }, { "-width", 6 } });
    output.set_values({ "JPG", "PNG" });
    output.grid({ { "-row", 0 }, { "-column", 9 } });
}

void PhotoSignatureResize::build_canvas(const tk::Frame& preview_panel)
{
    m_canvas = tk::Canvas(preview_panel, { { "-bg", look::PHOTO_PREVIEW }, { "-highlightthickness", 0 }, { "-cursor", "crosshair" } });
    m_canvas.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 8 }, { "-pady", 8 } });
    // The view draws on the canvas, so it is made after it and before the bindings that use it.
    m_view = tk::ZoomView(m_canvas, PHOTO_ZOOM_RULES);
    // A change of the canvas size fits the picture again, which also replaces a zoom the operator
    // had chosen. Before a picture is open, fit() returns at once.
    m_canvas.bind("<Configure>", [this](const tk::Event&) { fit(); });
    m_canvas.bind("<ButtonPress-1>", [this](const tk::Event& e) { canvas_press(e); });
    m_canvas.bind("<B1-Motion>", [this](const tk::Event& e) { canvas_drag(e); });
    m_canvas.bind("<ButtonRelease-1>", [this](const tk::Event& e) { canvas_release(e); });
    m_canvas.bind_wheel([this](const tk::Event& e) { zoom_wheel(e.delta); });
    register_drop(m_canvas);
}

// ----- state read from the form

SizeFields PhotoSignatureResize::size_fields() const
{
    // The texts go out as typed; the conversions do the checking. Members are filled by position
    // and width, height and DPI are all strings, so a swapped order would still compile.
    return { width_var.get(), height_var.get(), unit_from_text(unit_var.get()), dpi_var.get() };
}

SaveFields PhotoSignatureResize::save_fields() const
{
    // The output format is put in capitals here, so the save step sees one spelling.
    return { size_fields(), keep_ratio_var.get(), exact_ratio_var.get(), upper_case(output_var.get()), target_var.get(), target_unit_var.get() };
}

// ----- opening

// A file dropped on the canvas loads as if it had been chosen in the open dialog, unfiltered by its
// name; without the drag-and-drop extension, or when it refuses the canvas, nothing is said.
void PhotoSignatureResize::register_drop(const tk::Widget& widget)
{
    if (m_drop_registered)
        return;
    // The result is remembered: after a success a later call does nothing, and after a refusal it
    // may try again.
    m_drop_registered = tk::register_file_drop(widget, file_drop_support(), [this](const std::string& path) { load_image(path); });
}

void PhotoSignatureResize::open_image()
{
    tk::FileDialogOptions options;
    options.title = "Open Photo / Signature";
    options.file_types = { { "Images", { "*.jpg", "*.jpeg", "*.png", "*.bmp", "*.tif", "*.tiff", "*.webp" } } };
    std::optional<std::string> path = tk::dialogs().open_file(options, win);
    // A cancelled dialog gives no path or an empty one; both leave the current picture alone.
    if (!path || path->empty())
        return;
    load_image(*path);
}

void PhotoSignatureResize::load_image(const std::string& path)
{
    util::Result<std::string> loaded = m_session.load(path);
    // On failure the method stops before the view, the crop box and the status line are touched.
    if (!loaded) {
        tk::dialogs().show_error("Cannot Open Image", "The image could not be opened.\n\n" + loaded.message(), win);
        return;
    }
    // The view gets the new picture first, because reset_crop() fits and draws through it.
    m_view.set_image(m_session.image());
    reset_crop();
    fit();
    status_var.set(loaded.value());
}

// ----- units, presets and type

void PhotoSignatureResize::set_unit(const std::string& unit)
{
    // The typed numbers are not converted, they are read in the new unit: a width of 35 entered as
    // millimetres means 35 px after a switch to pixels.
    unit_var.set(unit);
    // The face shows the chosen unit; pressed, each button keeps the colour it was made in.
    for (const auto& [name, button] : m_unit_buttons)
        button.configure({ { "-bg", name == unit ? look::BLUE : look::QUIET }, { "-activebackground", button.cget("-activebackground") } });
    update_info();
}

void PhotoSignatureResize::apply_preset()
{
    const Preset* preset = find_preset(preset_var.get());
    // "Custom" has no measurements, so it leaves the fields, the unit and the ratio setting as
    // they are. "Signature 60 × 20 mm" writes 60.00 and 20.00.
    if (preset && preset->width_mm && preset->height_mm) {
        // Millimetres need no DPI: these cannot fail.
        width_var.set(format_unit_value(*preset->width_mm, Unit::MM, dpi_var.get()).value());
        height_var.set(format_unit_value(*preset->height_mm, Unit::MM, dpi_var.get()).value());
        // The unit follows the two sizes, because set_unit() refreshes the info line from all
        // three fields.
        set_unit("MM");
        if (!read_dpi(dpi_var.get()))
            return; // the unit switch could not refresh the info line; the rest waits for a readable DPI
        // Set before the preview update, which reads it: the crop box is to take the preset's
        // proportions.
        exact_ratio_var.set(true);
        update_preview_from_fields();
    }
    update_info();
}

void PhotoSignatureResize::type_changed()
{
    // A preset the operator has already chosen is kept; just "Custom" gives way. Switching back to
    // "Photo" does not undo the signature size.
    if (type_var.get() == "Signature" && preset_var.get() == "Custom") {
        // The text has to match an entry of PRESETS() exactly, or apply_preset() finds nothing to
        // fill in. Setting the variable is not a choice made in the list, so the preset is applied
        // by the direct call.
        preset_var.set("Signature 60 × 20 mm");
        apply_preset();
    }
    update_info();
}

void PhotoSignatureResize::update_info()
{
    if (std::optional<std::string> line = m_session.info_line(size_fields(), target_var.get(), target_unit_var.get()))
        info_var.set(*line);
}

// ----- crop box

void PhotoSignatureResize::activate_crop()
{
    if (!m_session.image()) {
        status_var.set("Open an image first.");
        return;
    }
    // A box that is already there is kept, so pressing CROP again does not lose its position.
    if (!m_session.crop_box())
        reset_crop();
    status_var.set(CROP_ACTIVE);
    render();
}

void PhotoSignatureResize::reset_crop()
{
    // The box is reset before the fit, since the fit ends in a redraw that shows it. The current
    // fields go along because the session works from them.
    m_session.reset_crop(size_fields());
    if (!m_session.image())
        return;
    fit();
    update_info();
}

void PhotoSignatureResize::update_preview_from_fields()
{
    // The snap can move the box without any mouse movement, so the view is redrawn when the
    // session reports a change and left alone otherwise.
    if (m_session.snap_to_ratio(size_fields(), exact_ratio_var.get()))
        render();
}

// ----- view

void PhotoSignatureResize::set_zoom(double zoom)
{
    if (!m_session.image())
        return;
    // Zooming changes the view alone. The crop box is kept in image pixels, so its size and the
    // saved output stay the same.
    m_view.set_zoom(zoom);
    render();
}

void PhotoSignatureResize::zoom_wheel(int delta)
{
    if (!m_session.image())
        return;
    m_view.wheel(delta);
    render();
}

void PhotoSignatureResize::fit()
{
    if (!m_session.image())
        return;
    m_view.fit();
    render();
}

void PhotoSignatureResize::render()
{
    if (!m_session.image()) {
        m_canvas.erase("all");
        return;
    }
    // The picture is resampled only when the image, the zoom or the canvas changed; a drag redraws
    // the overlay alone.
    util::Status drawn = m_view.draw();
    // The origin is taken over even when drawing failed, so that mouse points are converted with
    // the geometry the view now holds. The overlay is drawn just over a picture that was drawn.
    if (m_view.geometry()) {
        m_origin = m_view.geometry()->origin;
        if (drawn)
            draw_crop_overlay(*m_view.geometry());
    }
    // The info line names the crop size, so it is refreshed with each redraw and follows the box
    // during a drag.
    update_info();
}

void PhotoSignatureResize::draw_crop_overlay(const tk::ViewGeometry& geometry) const
{
    const std::optional<imaging::Box>& box = m_session.crop_box();
    if (!box)
        return;
    const double zoom = m_view.zoom();
    // Image points become canvas points by scaling, then adding the origin. At zoom 0.5 with the
    // origin at 20, 10, a box corner at 100, 60 is drawn at 70, 40.
    const double ox = geometry.origin.x, oy = geometry.origin.y;
    const double right = ox + geometry.display.width, bottom = oy + geometry.display.height;
    const double x1 = ox + box->left * zoom, y1 = oy + box->top * zoom;
    const double x2 = ox + box->right * zoom, y2 = oy + box->bottom * zoom;
    // The stipple fills half of the pixels, so the picture shows through what is to be cut away.
    // The strips above and below span the full width and the side strips run between y1 and y2;
    // none overlap, which keeps the shade even.
    const tk::Options shade { { "-fill", look::PHOTO_SHADE }, { "-stipple", "gray50" }, { "-outline", "" } };
    m_canvas.create_rectangle(ox, oy, right, y1, shade);
    m_canvas.create_rectangle(ox, y2, right, bottom, shade);
    m_canvas.create_rectangle(ox, y1, x1, y2, shade);
    m_canvas.create_rectangle(x2, y1, right, y2, shade);
    m_canvas.create_rectangle(x1, y1, x2, y2, { { "-outline", look::ORANGE }, { "-width", 3 } });
    // The label is centred 12 px above the box but not higher than 15 px from the canvas top: a
    // box edge at 40 puts it at 28, one at 5 puts it at 15, over the box, instead of out of sight
    // at -7.
    m_canvas.create_text((x1 + x2) / 2, std::max<double>(LABEL_TOP, y1 - LABEL_LIFT),
        { { "-text", "CROP " + size_text(box->width(), box->height()) + "px" }, { "-fill", look::ORANGE },
            { "-font", tk::font(look::BUTTON_FONT) } });
    // Drawn last, because later canvas items lie on top and the handles should not be crossed by
    // the box outline. Each is a square 14 px across around its point.
    for (const Handle& handle : handle_positions(*box)) {
        const double sx = ox + handle.at.x * zoom, sy = oy + handle.at.y * zoom;
        m_canvas.create_rectangle(sx - HANDLE_HALF, sy - HANDLE_HALF, sx + HANDLE_HALF, sy + HANDLE_HALF,
            { { "-fill", look::ORANGE }, { "-outline", look::PHOTO_HANDLE_EDGE }, { "-width", 1 } });
    }
}

// ----- dragging

void PhotoSignatureResize::canvas_press(const tk::Event& event)
{
    // The reverse of the overlay's mapping, with the origin kept by the last render: at zoom 0.5
    // and origin 20, 10, a press at 70, 40 is the image point 100, 60.
    const tk::ViewPoint at = tk::canvas_to_image({ double(event.x), double(event.y) }, m_origin, m_view.zoom());
    std::optional<DragMode> hit = m_session.press({ at.x, at.y }, m_view.zoom());
    // A press that takes hold of nothing leaves the cursor unchanged.
    if (!hit)
        return;
    m_canvas.configure({ { "-cursor", *hit == DragMode::Move ? "fleur" : "sizing" } });
}

void PhotoSignatureResize::canvas_drag(const tk::Event& event)
{
    // Motion events also arrive when the press did not catch the box; they are dropped here.
    if (!m_session.drag_mode())
        return;
    const tk::ViewPoint at = tk::canvas_to_image({ double(event.x), double(event.y) }, m_origin, m_view.zoom());
    // An absent ratio lets the box be dragged freely. That happens when the exact ratio is
    // switched off, and also when the fields give no usable size. It is worked out for each motion
    // from the current fields.
    const std::optional<double> ratio = exact_ratio_var.get() ? target_ratio(size_fields()) : std::nullopt;
    if (m_session.drag({ at.x, at.y }, ratio))
        render();
}

void PhotoSignatureResize::canvas_release(const tk::Event&)
{
    // The drag is ended first, so the snap below works on a box that is no longer held.
    m_session.release();
    m_canvas.configure({ { "-cursor", "crosshair" } });
    update_preview_from_fields();
}

// ----- saving

void PhotoSignatureResize::resize_and_save()
{
    if (!m_session.image()) {
        tk::dialogs().show_warning("Resize & Save", "Open a photo or signature first.", win);
        return;
    }
    // One reading of the form serves both the plan and the save, so the height correction written
    // to the field below does not alter what was planned.
    const SaveFields fields = save_fields();
    util::Result<OutputPlan> plan = m_session.plan_output(fields);
    // A size that cannot be made is reported here, before the operator is asked for a file name.
    if (!plan) {
        tk::dialogs().show_error("Resize & Save", plan.message(), win);
        return;
    }
    // Puts the height the plan really uses into the field, so the form agrees with the saved file.
    if (plan->corrected_height)
        height_var.set(*plan->corrected_height);
    if (plan->box_snapped)
        render(); // the operator sees the box that is cut before naming the file

    tk::FileDialogOptions options;
    options.title = "Save Photo / Signature";
    // The format list is read-only and offers two entries, so anything but JPG is PNG.
    options.default_extension = output_var.get() == "JPG" ? ".jpg" : ".png";
    options.initial_file = proposed_output_name(m_session.path());
    options.file_types = { { "JPEG Image", { "*.jpg" } }, { "PNG Image", { "*.png" } } };
    std::optional<std::string> path = tk::dialogs().save_file(options, win);
    // The window may have been closed while the dialog was open; nothing is saved then, and no
    // message is shown on a window that is gone.
    if (!path || path->empty() || !win.exists())
        return;

    // The function is called on the spot to limit the busy cursor to the save itself: it ends
    // before a message box opens.
    util::Result<SaveReport> saved = [&] {
        tk::BusyCursor busy(win);
        return m_session.save(*path, *plan, fields);
    }();
    if (!saved) {
        tk::dialogs().show_error("Save Error", "Could not save the output.\n\n" + saved.message(), win);
        return;
    }
    status_var.set(saved->status);
    // Stays until the next update_info() call, which writes the usual line over it.
    info_var.set(saved->info);
    // The save itself succeeded in both cases; missing the target size is a warning about the
    // result, not a failed save.
    if (saved->over_target)
        tk::dialogs().show_warning("Target Size Not Met", saved->message, win);
    else
        tk::dialogs().show_info("Success", saved->message, win);
}

} // namespace doc_resize
