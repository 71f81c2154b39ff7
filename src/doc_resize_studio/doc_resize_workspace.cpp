/*
 * Builds the document resizer's window and turns its buttons, fields and mouse events into calls
 * on m_session, which holds the document and its working image. A crop, rotation or resize returns
 * a report that goes to refresh, which hands the image to m_view, redraws and updates the fields.
 * Loads and page changes run through busy_runner, and m_waiting turns away those that arrive
 * meanwhile. Saving goes from export_document, which settles format and target, to save_to, which
 * writes and reports. Each render stores m_origin, which crop_end needs to place a drag on the
 * image.
 */
#include "doc_resize_studio/doc_resize_workspace.hpp"

#include "doc_resize_studio/decimal_text.hpp"
#include "doc_resize_studio/doc_edit.hpp"
#include "doc_resize_studio/doc_export.hpp"
#include "doc_resize_studio/doc_loading.hpp"
#include "doc_resize_studio/doc_resize_module.hpp"
#include "doc_resize_studio/photo_signature_resize.hpp"
#include "doc_resize_studio/resize_look.hpp"
#include "imaging/pixel_maps.hpp"
#include "tk/busy_cursor.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "util/path_text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

namespace doc_resize {

namespace {

// The info line has two forms: a redraw of the view writes two blanks beside the bullet, a refresh
// after an edit one.
constexpr const char* RENDER_INFO_SEPARATOR = "px  •  ";
constexpr const char* REFRESH_INFO_SEPARATOR = "px • ";
constexpr const char* LEGAL_TEXT = "⚠ LEGAL NOTICE: Kestrolane is a local document utility for user-provided files. Crop, "
                                   "resize, rotate, convert and prepare for printing only. It does not edit, fabricate, "
                                   "forge or alter document information, identity data or QR codes.";

// The name goes through a filesystem path built from UTF-8, because a path built straight from a
// narrow string is read in the system's code page on Windows and would garble names outside it.
std::string file_name_of(const std::string& path) { return util::utf8_of(util::path_from_utf8(path).filename()); }

// An 800 by 600 image at 300 DPI gives "800 × 600px • 300 DPI" with the refresh separator. The DPI
// is only shown beside the size; it does not enter into the pixel numbers.
std::string info_line(const imaging::Image& working, const char* separator, int dpi)
{
    return std::to_string(working.width()) + " × " + std::to_string(working.height()) + separator + std::to_string(dpi) + " DPI";
}

} // namespace

DocResizeWorkspace::DocResizeWorkspace(const tk::Widget& parent)
    : win(parent, { { "-background", look::DOC_WINDOW } })
{
    win.title("Kestrolane - Document Resizer");
    win.transient(parent);
    // The title bar's close button is sent through close() as well, so that the pending timers are
    // cancelled on that way out too.
    win.protocol("WM_DELETE_WINDOW", [this] { close(); });
    center_window();
    win.minsize(1050, 680);
    build_ui();
    // The first fit waits 100 ms so that Tk can lay the canvas out and give it a real size. If no
    // document is there by then, fit returns without drawing. The handle is kept so that close can
    // cancel the timer.
    m_first_fit = win.after(100, [this] { (void)fit(); });
}

// The first pair is the room left free beside and above the window: a 1280 pixel wide screen less
// 40 leaves 1240. The function takes the screen size as an argument, so it can be worked out
// without a window.
imaging::Size resizer_window_size(imaging::Size screen)
{
    return tk::fit_to_screen(RESIZER_WINDOW_SIZE, screen, { 40, 80 }, { 900, 620 });
}

void DocResizeWorkspace::center_window()
{
    tk::update_idletasks();
    const imaging::Size size = resizer_window_size({ win.screen_width(), win.screen_height() });
    win.centre_on_screen(size.width, size.height);
}

void DocResizeWorkspace::center_child(const tk::Toplevel& child, imaging::Size size)
{
    tk::update_idletasks();
    child.centre_on_screen(size.width, size.height);
}

// Both timers call back into this object, so they are cancelled before the window is destroyed.
// The destroy stands in a guarded step of its own, apart from the cancelling, so the two are
// handled separately.
void DocResizeWorkspace::close()
{
    tk::guarded([this] {
        m_fit_job.cancel();
        m_first_fit.cancel();
    });
    tk::guarded([this] { win.destroy(); });
}

// Puts a caption in row 0 of the field grid; the control it names goes into row 1 of the same
// column. A control moved to another column therefore needs its caption's number changed with it.
void DocResizeWorkspace::field_label(const tk::Widget& parent, const std::string& text, int col) const
{
    tk::Label label(parent, { { "-text", text }, { "-bg", look::DOC_PANEL }, { "-fg", look::DOC_MUTED }, { "-font", tk::font(look::FIELD_FONT) } });
    label.grid({ { "-row", 0 }, { "-column", col }, { "-padx", 5 }, { "-sticky", "w" } });
}

// The rows are packed from the top down in the order of these calls, so swapping two of them swaps
// the rows on screen. The drop registration comes last because m_canvas has no widget behind it
// until build_viewer has run.
void DocResizeWorkspace::build_ui()
{
    build_header();
    build_notice();
    build_fields();
    build_viewer();
    build_status_bar();
    register_drop(m_canvas);
}

// The local tk objects here are handles: the Tk widgets stay in the window after the function
// returns. Only widgets that other methods must reach later, such as m_canvas or m_page_combo, are
// kept as members.
void DocResizeWorkspace::build_header()
{
    tk::Frame top(win, { { "-bg", look::HEADER }, { "-height", 84 } });
    top.pack({ { "-fill", "x" } });
    // Without this the frame would shrink or grow to fit its children and the height of 84 would
    // have no effect. The notice, view bar and status bar use the same call for their own heights.
    top.pack_propagate(false);
    // The packer gives space in packing order: the close button and the toolbar are packed before
    // the title, so that where the header is narrower than its contents (Windows' buttons are wider
    // than X11's, and the window is only 1240 wide on a 1280 screen) the title is cut, not a control.
    tk::Frame brand(top, { { "-bg", look::HEADER } });
    tk::Label(brand, { { "-text", "▣" }, { "-fg", look::BLUE }, { "-bg", look::HEADER }, { "-font", tk::font(look::DOC_MARK_FONT) } })
        .pack({ { "-side", "left" }, { "-padx", tk::Word { 0, 10 } } });
    tk::Label(brand, { { "-text", "DOC RESIZE" }, { "-fg", look::HEADING }, { "-bg", look::HEADER }, { "-font", tk::font(look::DOC_TITLE_FONT) }, { "-anchor", "w" } })
        .pack({ { "-side", "left" } });
    tk::Frame toolbar(top, { { "-bg", look::HEADER } });
    // Each entry is text, colour and command, and the list order is the order on screen from left
    // to right. The commands capture this object, so it has to live as long as the buttons can be
    // pressed.
    const std::vector<std::tuple<std::string, const char*, std::function<void()>>> buttons {
        { "▣\nOPEN", look::BLUE, [this] { open_file(); } },
        { "PDF →\nJPG/PNG", look::BLUE, [this] { pdf_to_image(); } },
        { "JPG/PNG →\nPDF", look::DOC_CYAN, [this] { image_to_pdf(); } },
        { "PHOTO/SIGN\nCROP", look::ORANGE, [this] { open_photo_signature(); } },
        { "▣\nSAVE", look::GREEN, [this] { export_document(); } },
        { "✂\nCROP", look::ORANGE, [this] { enable_crop(); } },
        { "↔\nRESIZE", look::BLUE, [this] { open_resize_dialog(); } },
        { "↻\nROTATE", look::DOC_SLATE, [this] { rotate(); } },
        { "↺\nRESET", look::DOC_SLATE, [this] { reset_current(); } },
        { "⊠\nCLEAR", look::DOC_RED, [this] { clear_document(); } },
    };
    for (const auto& [text, colour, command] : buttons)
        tk::flat_button(toolbar, text, colour, look::DOC_BUTTON.of_width(9), command).pack({ { "-side", "left" }, { "-padx", 2 }, { "-fill", "y" } });
    tk::flat_button(top, "✕ Close", look::DOC_DARK_BUTTON, look::DOC_BUTTON.of_width(9), [this] { close(); })
        .pack({ { "-side", "right" }, { "-padx", 18 }, { "-pady", 10 }, { "-fill", "y" } });
    // This is packed to the right after the close button, so it lies to the left of it and the
    // close button keeps the outer edge.
    toolbar.pack({ { "-side", "right" }, { "-fill", "y" }, { "-pady", 10 } });
    brand.pack({ { "-side", "left" }, { "-padx", tk::Word { 18, 16 } } });
}

void DocResizeWorkspace::build_notice()
{
    tk::Frame legal(win, { { "-bg", look::NOTICE }, { "-height", 31 } });
    legal.pack({ { "-fill", "x" } });
    legal.pack_propagate(false);
    tk::Label(legal, { { "-text", LEGAL_TEXT }, { "-fg", look::NOTICE_TEXT }, { "-bg", look::NOTICE }, { "-font", tk::font(look::LABEL_FONT) }, { "-anchor", "w" } })
        .pack({ { "-fill", "x" }, { "-padx", 12 } });
}

// The controls are tied to member variables by Tk variable name, so setting file_var or width_var
// from code changes the text on screen, and reading dpi_var gives what was typed last. Those
// variables must therefore live as long as the widgets.
void DocResizeWorkspace::build_fields()
{
    tk::Frame controls(win, { { "-bg", look::DOC_PANEL }, { "-height", 72 } });
    controls.pack({ { "-fill", "x" }, { "-padx", 8 }, { "-pady", tk::Word { 8, 5 } } });
    controls.grid_propagate(false);
    field_label(controls, "DOCUMENT", 0);
    tk::Label(controls, { { "-textvariable", file_var.name() }, { "-fg", look::DOC_READOUT }, { "-bg", look::DOC_PANEL }, { "-font", tk::font(look::LABEL_FONT) }, { "-anchor", "w" } })
        .grid({ { "-row", 1 }, { "-column", 0 }, { "-padx", tk::Word { 12, 8 } }, { "-sticky", "w" } });
    field_label(controls, "PAGE", 1);
    m_page_combo = tk::Combobox(controls, { { "-textvariable", page_var.name() }, { "-state", "readonly" }, { "-width", 10 } });
    m_page_combo.grid({ { "-row", 1 }, { "-column", 1 }, { "-padx", 5 }, { "-sticky", "w" } });
    field_label(controls, "OUTPUT", 2);
    m_output_combo = tk::Combobox(controls, { { "-textvariable", output_var.name() }, { "-state", "readonly" }, { "-width", 8 } });
    m_output_combo.set_values({ "JPG", "PNG", "PDF" });
    m_output_combo.grid({ { "-row", 1 }, { "-column", 2 }, { "-padx", 5 }, { "-sticky", "w" } });
    field_label(controls, "WIDTH", 3);
    tk::ThemedEntry(controls, { { "-textvariable", width_var.name() }, { "-width", 9 } }).grid({ { "-row", 1 }, { "-column", 3 }, { "-padx", 4 } });
    field_label(controls, "HEIGHT", 4);
    tk::ThemedEntry(controls, { { "-textvariable", height_var.name() }, { "-width", 9 } }).grid({ { "-row", 1 }, { "-column", 4 }, { "-padx", 4 } });
    tk::Checkbutton(controls, { { "-text", "✓ Keep ratio" }, { "-variable", lock_var.name() }, { "-fg", look::DOC_TEXT }, { "-bg", look::DOC_PANEL },
                                  { "-selectcolor", look::DOC_BAR }, { "-activebackground", look::DOC_PANEL }, { "-activeforeground", look::DOC_TEXT },
                                  { "-font", tk::font(look::LABEL_FONT) } })
        .grid({ { "-row", 1 }, { "-column", 5 }, { "-padx", 8 } });
    field_label(controls, "DPI", 6);
    // The bounds of 72 and 1200 hold for the spinbox's arrows. Typed text is not held to them and
    // reaches read_dpi as it stands.
    tk::ThemedSpinbox(controls, { { "-textvariable", dpi_var.name() }, { "-from", 72 }, { "-to", 1200 }, { "-increment", 1 }, { "-width", 7 } })
        .grid({ { "-row", 1 }, { "-column", 6 }, { "-padx", 4 } });
    tk::Label(controls, { { "-text", "Target" }, { "-fg", look::DOC_MUTED }, { "-bg", look::DOC_PANEL }, { "-font", tk::font(look::LABEL_FONT) } })
        .grid({ { "-row", 0 }, { "-column", 7 }, { "-padx", tk::Word { 10, 2 } }, { "-sticky", "w" } });
    tk::Frame target_frame(controls, { { "-bg", look::DOC_PANEL } });
    tk::ThemedEntry(target_frame, { { "-textvariable", target_size_var.name() }, { "-width", 7 } }).pack({ { "-side", "left" } });
    tk::Combobox unit(target_frame, { { "-textvariable", target_unit_var.name() }, { "-state", "readonly" }, { "-width", 4 } });
    unit.set_values({ "KB", "MB" });
    unit.pack({ { "-side", "left" }, { "-padx", tk::Word { 3, 0 } } });
    target_frame.grid({ { "-row", 1 }, { "-column", 7 }, { "-padx", 4 }, { "-sticky", "w" } });
    m_page_combo.on_selected([this] { page_changed(); });
    // Only column 0 has a weight, so it takes up all the spare width: the document's name gets the
    // room and the controls to its right keep their size.
    controls.grid_columnconfigure(0, { { "-weight", 1 } });
}

void DocResizeWorkspace::build_viewer()
{
    tk::Frame viewer(win, { { "-bg", look::DOC_VIEW }, { "-bd", 0 } });
    viewer.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 8 }, { "-pady", tk::Word { 0, 6 } } });
    tk::Frame viewbar(viewer, { { "-bg", look::DOC_BAR }, { "-height", 43 } });
    viewbar.pack({ { "-fill", "x" } });
    viewbar.pack_propagate(false);
    tk::flat_button(viewbar, "−", look::DOC_DARK_BUTTON, look::DOC_BUTTON.of_width(4), [this] { zoom_step(tk::ZoomDirection::Out); })
        .pack({ { "-side", "left" }, { "-padx", tk::Word { 8, 2 } }, { "-pady", 5 } });
    m_zoom_label = tk::Label(viewbar, { { "-text", "FIT" }, { "-fg", look::DOC_READOUT }, { "-bg", look::DOC_BAR }, { "-font", tk::font(look::BUTTON_FONT) }, { "-width", 8 } });
    m_zoom_label.pack({ { "-side", "left" } });
    tk::flat_button(viewbar, "+", look::DOC_DARK_BUTTON, look::DOC_BUTTON.of_width(4), [this] { zoom_step(tk::ZoomDirection::In); })
        .pack({ { "-side", "left" }, { "-padx", 2 }, { "-pady", 5 } });
    tk::flat_button(viewbar, "FIT", look::DOC_SLATE, look::DOC_BUTTON.of_width(5), [this] { (void)fit(); }).pack({ { "-side", "left" }, { "-padx", 6 }, { "-pady", 5 } });
    m_view_info = tk::Label(viewbar, { { "-text", "No document loaded" }, { "-fg", look::DOC_MUTED }, { "-bg", look::DOC_BAR }, { "-font", tk::font(look::LABEL_FONT) } });
    m_view_info.pack({ { "-side", "right" }, { "-padx", 12 } });
    m_canvas = tk::Canvas(viewer, { { "-bg", look::DOC_VIEW }, { "-highlightthickness", 0 }, { "-cursor", "crosshair" } });
    m_canvas.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 8 }, { "-pady", 8 } });
    // The view works on the canvas it is given, so it is built after m_canvas has been assigned
    // and before the bindings below, whose handlers use it.
    m_view = tk::ZoomView(m_canvas, DOC_ZOOM_RULES);
    m_canvas.bind("<ButtonPress-1>", [this](const tk::Event& e) { crop_start(e); });
    m_canvas.bind("<B1-Motion>", [this](const tk::Event& e) { crop_move(e); });
    m_canvas.bind("<ButtonRelease-1>", [this](const tk::Event& e) { crop_end(e); });
    // Tk sends this event when the canvas first gets its size as well as at later resizes, so the
    // picture follows the window without a separate call.
    m_canvas.bind("<Configure>", [this](const tk::Event&) { schedule_fit(); });
    m_canvas.bind_wheel([this](const tk::Event& e) { zoom_wheel(e.delta); });
}

void DocResizeWorkspace::build_status_bar()
{
    tk::Frame bottom(win, { { "-bg", look::DOC_BAR }, { "-height", 32 } });
    bottom.pack({ { "-fill", "x" }, { "-padx", 8 } });
    bottom.pack_propagate(false);
    tk::Label(bottom, { { "-textvariable", status_var.name() }, { "-fg", look::STATUS_TEXT }, { "-bg", look::DOC_BAR }, { "-font", tk::font(look::STATUS_FONT) }, { "-anchor", "w" } })
        .pack({ { "-side", "left" }, { "-fill", "x" }, { "-expand", 1 }, { "-padx", 10 } });
    tk::Label(bottom, { { "-textvariable", page_count_var.name() }, { "-fg", look::DOC_READOUT }, { "-bg", look::DOC_BAR }, { "-font", tk::font(look::LABEL_FONT) } })
        .pack({ { "-side", "right" }, { "-padx", 10 } });
}

// A file dropped on the canvas loads as if it had been chosen in the open dialog; without the
// drag-and-drop extension, or when it refuses the canvas, nothing is said and the dialog still works.
void DocResizeWorkspace::register_drop(const tk::Widget& widget)
{
    // Only a registration that succeeded is remembered. After one that was refused the flag stays
    // false, so a later call tries again, while a second call after a success cannot load each
    // dropped file twice.
    if (m_drop_registered)
        return;
    m_drop_registered = tk::register_file_drop(widget, file_drop_support(), [this](const std::string& path) { load_file(path); });
}

// ----- loading and pages

void DocResizeWorkspace::open_file()
{
    tk::FileDialogOptions options;
    options.title = "Open PDF / JPG / PNG";
    options.file_types = { { "Supported Files", { "*.pdf", "*.jpg", "*.jpeg", "*.png" } }, { "PDF", { "*.pdf" } },
        { "Images", { "*.jpg", "*.jpeg", "*.png" } } };
    // No value and an empty path are both taken as a cancelled dialog: nothing is loaded and the
    // present document stays.
    if (std::optional<std::string> path = tk::dialogs().open_file(options, win); path && !path->empty())
        load_file(*path);
}

DocumentSession::Runner DocResizeWorkspace::busy_runner()
{
    // Opening and drawing run on a worker while the window waits busy, so that a slow or hostile
    // file never freezes it; what comes in meanwhile (a drop, a page choice) is let go.
    return [this](const std::function<void()>& work) {
        // The handle is copied because the window may be closed while the work runs. The check
        // afterwards goes through the copy, and m_waiting is written only if the window is still
        // there, so that a closed window's object is not touched.
        const tk::Toplevel window = win;
        m_waiting = true;
        tk::run_while_busy(window, work);
        if (window.exists())
            m_waiting = false;
    };
}

void DocResizeWorkspace::load_file(const std::string& path)
{
    if (m_waiting)
        return;
    // The window can be closed during this wait, so its existence is checked before any widget is
    // used or a message box gets it as its parent. The same check follows each wait on the runner.
    util::Result<std::string> loaded = m_session.load(path, busy_runner());
    if (!win.exists())
        return;
    // A failed load returns before the selector, labels and crop mode are changed, so they go on
    // describing the document that was there before.
    if (!loaded.ok()) {
        tk::dialogs().show_error("Cannot Open Document", "The selected document could not be opened.\n\n" + loaded.message(), win);
        return;
    }
    m_page_combo.set_values(m_session.page_labels());
    m_page_combo.set_current(0);
    page_var.set("Page 1");
    file_var.set(m_session.file_label());
    page_count_var.set(m_session.page_count_label());
    // A crop mode left on from the previous document would make the first drag on the new one cut
    // it.
    m_crop_enabled = false;
    // The session and the selector already hold the new document here. A failure at this point
    // comes from drawing or from a DPI field without a whole number, and the status line then
    // keeps its earlier text.
    if (util::Status shown = refresh(loaded.value()); !shown.ok())
        tk::dialogs().show_error("Cannot Open Document", "The selected document could not be opened.\n\n" + shown.message(), win);
}

void DocResizeWorkspace::page_changed()
{
    if (m_waiting)
        return;
    // The selector counts from zero and has no entry chosen when its text matches none, so the
    // index is checked with has_page before it is used. The texts count from one: index 2 is
    // reported as "Page 3".
    const int chosen = m_page_combo.current();
    if (!m_session.loaded() || !m_session.has_page(chosen))
        return;
    util::Result<std::string> status = m_session.select_page(chosen, busy_runner());
    if (!win.exists())
        return;
    if (!status) {
        // The current page stays, edits and all, and so does the selector's word for it.
        m_page_combo.set_current(m_session.page_index());
        tk::dialogs().show_error("Cannot Show Page",
            "Page " + std::to_string(chosen + 1) + " of the document could not be shown.\n\n" + status.message(), win);
        return;
    }
    m_crop_enabled = false;
    (void)refresh(*status); // a DPI field without a number ends the action silently
}

// The session gives back no report when there was nothing to reset, and then the view and the crop
// mode are left alone. After a reset the crop mode is off, so a new crop has to be asked for.
void DocResizeWorkspace::reset_current()
{
    if (std::optional<std::string> status = m_session.reset_current()) {
        m_crop_enabled = false;
        (void)refresh(*status);
    }
}

// This does not go through refresh, which is meant for a working image: the labels are put back by
// hand to the texts of an empty window. A fit still waiting on its timer does no harm, since it
// finds no working image and returns.
void DocResizeWorkspace::clear_document()
{
    const std::string status = m_session.clear();
    m_view.clear();
    file_var.set("No document loaded");
    page_count_var.set("0 page(s)");
    page_var.set("Page 1");
    m_page_combo.set_values({});
    m_view_info.configure({ { "-text", "No document loaded" } });
    status_var.set(status);
}

// After every change of the working image: size fields, view and info line, then the action's report.
// A DPI field without a number stops it after the view is drawn; the caller decides what to say.
util::Status DocResizeWorkspace::refresh(const std::string& status)
{
    m_view.set_image(m_session.working());
    update_size_fields();
    if (util::Status shown = fit(); !shown.ok())
        return shown;
    if (util::Status shown = update_info(); !shown.ok())
        return shown;
    status_var.set(status);
    return {};
}

// ----- crop and rotate

void DocResizeWorkspace::enable_crop()
{
    if (!m_session.working()) {
        status_var.set("Open a document first.");
        return;
    }
    m_crop_enabled = true;
    m_canvas.configure({ { "-cursor", "crosshair" } });
    status_var.set("Crop mode • Drag a rectangle on the page");
}

// The start is kept in canvas coordinates. Without crop mode nothing is stored, and since
// crop_move and crop_end both ask for m_drag_start first, the rest of the drag is then ignored.
void DocResizeWorkspace::crop_start(const tk::Event& event)
{
    if (!m_session.working() || !m_crop_enabled)
        return;
    m_drag_start = std::pair { event.x, event.y };
}

void DocResizeWorkspace::crop_move(const tk::Event& event)
{
    if (!m_drag_start || !m_session.working())
        return;
    // The redraw keeps the page picture (nothing is resampled) and takes away the previous band.
    if (!render().ok())
        return;
    m_canvas.create_rectangle(m_drag_start->first, m_drag_start->second, event.x, event.y,
        { { "-outline", look::ORANGE }, { "-width", 2 }, { "-dash", tk::Word { 7, 4 } } });
}

void DocResizeWorkspace::crop_end(const tk::Event& event)
{
    if (!m_drag_start || !m_session.working())
        return;
    const auto [x1, y1] = *m_drag_start;
    // The start is copied out and cleared before anything else, so that each way out of this
    // method ends the drag and a later mouse movement draws no band.
    m_drag_start.reset();
    const imaging::Image& working = *m_session.working();
    // The mapping uses the origin stored by the last render and the view's present zoom. The two
    // have to belong to the same drawing, which is why each zoom change in this class is followed
    // by a render.
    const ViewMapping view { static_cast<double>(m_origin.first), static_cast<double>(m_origin.second), m_view.zoom() };
    std::optional<imaging::Box> box = crop_selection(x1, y1, event.x, event.y, view, { working.width(), working.height() });
    // A click or a very small drag gives no box. Crop mode stays on so that the operator can drag
    // again at once, and the redraw takes the band off the canvas.
    if (!box) {
        status_var.set("Selection too small.");
        (void)render();
        return;
    }
    // The crop changes the session's working image, so the reference taken above is not used after
    // this call. Crop mode goes off whether or not a report comes back: each crop has to be
    // started with the button.
    std::optional<std::string> status = m_session.crop(*box);
    m_crop_enabled = false;
    if (status)
        (void)refresh(*status);
}

// Each press turns the working image a quarter further, and refresh then fits it again, since
// width and height have changed places. Without a report nothing is redrawn.
void DocResizeWorkspace::rotate()
{
    if (std::optional<std::string> status = m_session.rotate_quarter())
        (void)refresh(*status);
}

// ----- exact resize

void DocResizeWorkspace::open_resize_dialog()
{
    const imaging::Image* working = m_session.working();
    if (!working) {
        tk::dialogs().show_warning("Resize", "Open a document first.", win);
        return;
    }
    // The Tk variables must outlive the entries bound to them, and the dialog stays open after
    // this method has returned. They therefore live together with the window in one shared object,
    // which the button commands hold. The entries start with the present size in pixels.
    struct DialogState {
        DialogState(const tk::Widget& parent, const imaging::Image& image, bool keep_ratio)
            : dialog(parent, { { "-bg", look::HEADER } })
            , wv(std::to_string(image.width()))
            , hv(std::to_string(image.height()))
            , lock(keep_ratio)
        {
        }
        tk::Toplevel dialog;
        tk::StringVar wv;
        tk::StringVar hv;
        tk::BoolVar lock;
    };
    auto state = std::make_shared<DialogState>(win, *working, lock_var.get());
    const tk::Toplevel& d = state->dialog;
    d.title("Kestrolane - Resize Document");
    d.transient(win);
    // The grab keeps clicks away from the main window while the dialog is open, so that the
    // document is not changed through its buttons in between.
    d.grab_set();
    center_child(d, EXACT_RESIZE_DIALOG_SIZE);
    tk::Label(d, { { "-text", "RESIZE DOCUMENT" }, { "-fg", look::HEADING }, { "-bg", look::HEADER }, { "-font", tk::font(look::DIALOG_TITLE_FONT) } })
        .pack({ { "-pady", tk::Word { 18, 3 } } });
    tk::Label(d, { { "-text", "Set exact pixel dimensions. Keep ratio is optional." }, { "-fg", look::QUIET }, { "-bg", look::HEADER },
                     { "-font", tk::font(look::DIALOG_TEXT_FONT) } })
        .pack({ { "-pady", tk::Word { 0, 15 } } });
    tk::Frame fields(d, { { "-bg", look::HEADER } });
    fields.pack();
    tk::create("ttk::label", fields, { { "-text", "Width (px)" } }).grid({ { "-row", 0 }, { "-column", 0 }, { "-padx", 8 } });
    tk::create("ttk::label", fields, { { "-text", "Height (px)" } }).grid({ { "-row", 0 }, { "-column", 1 }, { "-padx", 8 } });
    tk::ThemedEntry(fields, { { "-textvariable", state->wv.name() }, { "-width", 15 } }).grid({ { "-row", 1 }, { "-column", 0 }, { "-padx", 8 }, { "-pady", 6 } });
    tk::ThemedEntry(fields, { { "-textvariable", state->hv.name() }, { "-width", 15 } }).grid({ { "-row", 1 }, { "-column", 1 }, { "-padx", 8 }, { "-pady", 6 } });
    tk::Checkbutton(d, { { "-text", "✓ Maintain aspect ratio" }, { "-variable", state->lock.name() }, { "-fg", look::HEADING }, { "-bg", look::HEADER },
                           { "-activebackground", look::HEADER }, { "-font", tk::font(look::BUTTON_FONT) } })
        .pack({ { "-pady", 6 } });
    tk::Frame row(d, { { "-bg", look::HEADER } });
    row.pack({ { "-pady", 15 } });
    // The dialog's state lives in its buttons' commands, so it goes with the dialog.
    auto apply = [this, state] {
        // The image is looked up again at the press, not captured when the dialog opened, because
        // an earlier attempt may have replaced it. The size it has now is what a kept ratio is
        // worked out from.
        const imaging::Image* current = m_session.working();
        util::Result<imaging::Size> size = current
            ? resize_request(state->wv.get(), state->hv.get(), state->lock.get(), { current->width(), current->height() })
            : util::Result<imaging::Size>(util::Error { "no image" });
        // A failed request is passed on as a failed resize, so one check covers both. The texts of
        // these errors, "no image" among them, are not shown: the box says the same for each, and
        // the dialog stays open for another try.
        util::Result<std::string> resized = size.ok() ? m_session.resize(size.value()) : util::Result<std::string>(size.error());
        if (!resized.ok()) {
            tk::dialogs().show_error("Resize", "Enter valid width and height.", state->dialog);
            return;
        }
        // The main window's ratio box follows the dialog only after the resize has gone through,
        // so cancelling leaves it as it was.
        lock_var.set(state->lock.get());
        if (!refresh(resized.value()).ok()) {
            tk::dialogs().show_error("Resize", "Enter valid width and height.", state->dialog);
            return;
        }
        state->dialog.destroy();
    };
    tk::flat_button(row, "✓ APPLY", look::BLUE, look::DOC_BUTTON.of_width(12), apply).pack({ { "-side", "left" }, { "-padx", 5 } });
    tk::flat_button(row, "CANCEL", look::QUIET, look::DOC_BUTTON.of_width(12), [state] { state->dialog.destroy(); })
        .pack({ { "-side", "left" }, { "-padx", 5 } });
}

void DocResizeWorkspace::open_photo_signature()
{
    tk::open_window<PhotoSignatureResize>(win);
}

// ----- view

void DocResizeWorkspace::update_size_fields()
{
    if (const imaging::Image* working = m_session.working()) {
        width_var.set(std::to_string(working->width()));
        height_var.set(std::to_string(working->height()));
    }
}

// The report of render is dropped here and in the two methods below: a DPI field without a number
// should not raise a box at each zoom step, and the picture has been drawn by the time that field
// is read.
void DocResizeWorkspace::set_zoom(double value)
{
    if (!m_session.working())
        return;
    m_view.set_zoom(value);
    (void)render();
}

void DocResizeWorkspace::zoom_step(tk::ZoomDirection direction)
{
    if (!m_session.working())
        return;
    m_view.step(direction);
    (void)render();
}

void DocResizeWorkspace::zoom_wheel(int delta)
{
    if (!m_session.working())
        return;
    m_view.wheel(delta);
    (void)render();
}

// Dragging a window edge sends many size events. Each one cancels the waiting fit and starts a new
// wait, so events at 0, 50 and 100 ms lead to a single fit at about 220 ms. A zoom chosen by hand
// gives way to the fit after a resize.
void DocResizeWorkspace::schedule_fit()
{
    tk::guarded([this] {
        m_fit_job.cancel();
        m_fit_job = win.after(120, [this] { (void)fit(); });
    });
}

// An empty window counts as success, so the timers and the FIT button can call this at any time,
// and the text "No document loaded" stays in place.
util::Status DocResizeWorkspace::fit()
{
    if (!m_session.working())
        return {};
    m_view.fit();
    return render();
}

// The view resamples only what the canvas shows and only when that changes, so a redraw for the
// crop band or a repeated zoom costs the canvas items alone; the picture is the whole resize's.
util::Status DocResizeWorkspace::render()
{
    const imaging::Image* working = m_session.working();
    if (util::Status drawn = m_view.draw(); !drawn.ok() || !working)
        return drawn;
    const tk::ViewOrigin origin = m_view.origin();
    // The origin and the zoom label are brought up to date before the DPI field is read. Even when
    // that field stops the method, a crop is then measured against the picture that is really on
    // the canvas.
    m_origin = { origin.x, origin.y };
    // With the usual rounding mode a half goes to the even number: a zoom of 0.125 shows as 12%
    // and one of 0.375 as 38%. Only the label is rounded; the view keeps the exact zoom.
    m_zoom_label.configure({ { "-text", std::to_string(static_cast<long>(std::nearbyint(m_view.zoom() * 100))) + "%" } });
    util::Result<int> dpi = read_dpi();
    if (!dpi.ok())
        return dpi.error();
    m_view_info.configure({ { "-text", info_line(*working, RENDER_INFO_SEPARATOR, dpi.value()) } });
    return {};
}

util::Status DocResizeWorkspace::update_info()
{
    const imaging::Image* working = m_session.working();
    if (!working)
        return {};
    util::Result<int> dpi = read_dpi();
    if (!dpi.ok())
        return dpi.error();
    m_view_info.configure({ { "-text", info_line(*working, REFRESH_INFO_SEPARATOR, dpi.value()) } });
    return {};
}

// The DPI field as the view and the export read it: its whole-number value.
util::Result<int> DocResizeWorkspace::read_dpi() const
{
    const std::string text = dpi_var.get();
    if (std::optional<int> dpi = parse_whole_number(text))
        return *dpi;
    return util::Result<int>::failure("invalid literal for int() with base 10: '" + text + "'");
}

// ----- export

void DocResizeWorkspace::pdf_to_image()
{
    const std::optional<std::string>& path = m_session.path();
    // The kind is asked for only if there is a path, and its value is taken only after ok() has
    // held. An open PDF is exported as it stands, with its edits; in all other cases the operator
    // is asked for one.
    const bool pdf_loaded = path && document_kind(*path).ok() && document_kind(*path).value() == DocumentKind::Pdf;
    if (!pdf_loaded) {
        tk::FileDialogOptions options;
        options.title = "Select PDF";
        options.file_types = { { "PDF", { "*.pdf" } } };
        std::optional<std::string> chosen = tk::dialogs().open_file(options, win);
        if (!chosen || chosen->empty())
            return;
        const bool before = m_session.loaded();
        load_file(*chosen);
        if (!win.exists())
            return;
        // A failed load leaves an earlier document in place; exporting that one would answer a question
        // the operator did not ask, so the action ends with the load's error box.
        if (!m_session.loaded() || (before && m_session.path() != chosen))
            return;
    }
    // export_document takes its format from this variable, so it is set first. The selector on
    // screen changes with it and stays on JPG afterwards.
    output_var.set("JPG");
    export_document();
}

// Unlike the PDF button this one asks for a file each time, even when an image is already open.
// The chosen file replaces the present document and its edits before the export begins.
void DocResizeWorkspace::image_to_pdf()
{
    tk::FileDialogOptions options;
    options.title = "Select Image";
    options.file_types = { { "Images", { "*.jpg", "*.jpeg", "*.png" } } };
    std::optional<std::string> chosen = tk::dialogs().open_file(options, win);
    if (!chosen || chosen->empty())
        return;
    load_file(*chosen);
    if (!win.exists())
        return;
    // As with a PDF above: after a failed load the document still shown is not the image chosen, and
    // converting it instead would write a file the operator did not ask for.
    if (!m_session.loaded() || m_session.path() != chosen)
        return;
    output_var.set("PDF");
    export_document();
}

void DocResizeWorkspace::export_document()
{
    if (!m_session.working() || !m_session.path()) {
        tk::dialogs().show_warning("Save", "Open a document first.", win);
        return;
    }
    // Every PDF page loads with ink on it; a crop over its margin alone must not become a white file.
    // A picture the operator opened is taken as he gave it, pale or white.
    if (!m_session.from_image() && !imaging::holds_ink(*m_session.working())) {
        tk::dialogs().show_warning("Save", BLANK_PAGE_TEXT, win);
        return;
    }
    std::string selector = output_var.get();
    // The format is settled before the dialog opens, and its kind is what save_to receives. The
    // extension typed in the dialog does not choose the encoder: the selector does.
    const OutputFormat format = output_format(selector);
    tk::FileDialogOptions options;
    options.title = "Save Output";
    options.default_extension = format.extension;
    options.initial_file = file_stem(*m_session.path()) + format.extension;
    options.file_types = { { format.type_name, { format.pattern } } };
    std::optional<std::string> target = tk::dialogs().save_file(options, win);
    if (!target || target->empty())
        return;
    save_to(*target, format.kind);
}

// The caller must have made sure that there is a working image, because it is dereferenced at
// once. All failures inside the lambda come back as one status, so a single error box serves them.
void DocResizeWorkspace::save_to(const std::string& target, OutputKind kind)
{
    const imaging::Image& working = *m_session.working();
    std::optional<SavedFile> saved;
    util::Status written = [&]() -> util::Status {
        // The busy cursor lasts as long as the lambda's scope, so it is gone before one of the
        // message boxes below opens.
        tk::BusyCursor busy(win);
        // The DPI is read before any of the save functions is called, so a field without a number
        // ends the action without touching the target file.
        util::Result<int> read = read_dpi();
        if (!read.ok())
            return read.error();
        const int dpi = read.value();
        // A PDF leaves before the target size is read, so the target field has no effect on it,
        // and even an unreadable entry there does not stop the save.
        if (kind == OutputKind::Pdf)
            return save_pdf(working, target, dpi, file_stem(target), std::chrono::system_clock::now());
        // Two answers are kept apart here: an error means that the field could not be used, while
        // a result holding no value means that no limit was set, and is passed on as such.
        util::Result<std::optional<std::int64_t>> bytes = target_bytes(target_size_var.get(), target_unit_var.get());
        if (!bytes.ok())
            return util::Status::failure(bytes.message());
        util::Result<SavedFile> file = kind == OutputKind::Jpeg ? save_jpeg(working, target, dpi, bytes.value(), quality)
                                                                : save_png(working, target, dpi, bytes.value());
        if (!file.ok())
            return file.error();
        saved = file.value();
        return {};
    }();
    if (!written.ok()) {
        tk::dialogs().show_error("Save Error", "The file could not be saved.\n\n" + written.message(), win);
        return;
    }
    status_var.set("Saved • " + file_name_of(target));
    // The file has been written in both cases; missing the target only turns the message into a
    // warning. saved is empty after a PDF, so it is tested before use, and its target is read only
    // once over_target has held.
    if (saved && saved->over_target())
        tk::dialogs().show_warning("Target Size Not Met", target_missed_text(saved->size, saved->bytes, *saved->target) + "\n\n" + target, win);
    else
        tk::dialogs().show_info("Export Complete",
            "File saved successfully." + (saved ? shrunk_to_meet_text(saved->size, { working.width(), working.height() }) : "") + "\n\n" + target, win);
}

// The base class builds the whole window before m_queue is set, so nothing run during that
// construction may use the queue. A shared queue is borrowed and must outlive this object. Without
// one the pointer leads to the object's own member, which a copied or moved object would still
// find at the old address.
DocumentResizeStudio::DocumentResizeStudio(const tk::Widget& parent, kestrolane::PrintQueue* shared_print_queue,
    std::function<void()> update_queue_callback)
    : DocResizeWorkspace(parent)
    , m_queue(shared_print_queue ? shared_print_queue : &m_own_queue)
    , m_update_queue_callback(std::move(update_queue_callback))
{
}

} // namespace doc_resize
