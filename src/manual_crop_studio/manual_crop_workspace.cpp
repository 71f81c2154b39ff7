/*
 * Runs the manual crop window: it loads a PDF or an image into the session, lets the operator drag
 * boxes on a zoomable page and turns them into front, back and photo crops. Pages, boxes and crops
 * live in m_session; render() and update_previews() repaint the widgets from it. A stored crop
 * starts a short timer, whose dialog leads on to another side, the enhancer or the final preview,
 * and the finished pair goes to the application's queue or to a print sheet. Slow loading runs
 * through wait_busy(), and callers must return at once when it answers false.
 */
#include "manual_crop_studio/manual_crop_workspace.hpp"

#include "imaging/geometry.hpp"
#include "manual_crop_studio/crop_loading.hpp"
#include "manual_crop_studio/crop_palette.hpp"
#include "manual_crop_studio/final_preview_studio.hpp"
#include "manual_crop_studio/manual_crop_module.hpp"
#include "manual_crop_studio/password_dialog.hpp"
#include "manual_crop_studio/photo_enhancer_window.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/print_studio_module.hpp"
#include "tk/busy_cursor.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "tk/scroll_column.hpp"
#include "util/exception_text.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <stdexcept>

namespace manual_crop {
namespace {

constexpr const char* WINDOW_TITLE = "Kestrolane — Manual Cropping";
constexpr imaging::Size WINDOW_SIZE { 1450, 880 };
constexpr imaging::Size WINDOW_MIN_SIZE { 1180, 720 };

// Index of a mode in m_result_labels and m_result_images.
std::size_t slot(CropMode mode) { return static_cast<std::size_t>(mode); }

// Overwrites a password copy before its memory goes back to the allocator.
void wipe(std::string& text)
{
    // clear() alone would just reset the length and leave the characters in the buffer.
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}


} // namespace

// Asking for the drop support here settles it when the module loads, ahead of the first window.
// The lambda returns the same status whatever the answer was, so missing drag and drop does not
// fail the module.
util::ModuleInit& manual_crop_studio_module()
{
    static util::ModuleInit init([] {
        file_drop_support();
        return util::Status {};
    });
    return init;
}

// `app` may be null: cropping still works then, while queueing and printing end in a notice.
ManualCropWorkspace::ManualCropWorkspace(const tk::Widget& parent, kestrolane::QueueOwner* app)
    : m_app(app)
    , m_root(parent, { { "-bg", BG } })
{
    try {
        m_root.title(WINDOW_TITLE);
        const imaging::Size size = window_size_on_screen(WINDOW_SIZE, { m_root.screen_width(), m_root.screen_height() });
        m_root.geometry(std::to_string(size.width) + "x" + std::to_string(size.height));
        m_root.minsize(std::min(WINDOW_MIN_SIZE.width, size.width), std::min(WINDOW_MIN_SIZE.height, size.height));
        m_root.protocol("WM_DELETE_WINDOW", [this] { cleanup_and_close(); });
        build();
        m_root.transient(parent);
        // Child dialogs may take this grab over; take_grab_back_after() returns it when they
        // close.
        m_root.grab_set();
        bind_drop();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the half-built window is removed
        // here before the error travels on.
        if (m_root.exists())
            m_root.destroy();
        throw;
    }
}

// ----- layout

void ManualCropWorkspace::build()
{
    tk::Frame header(m_root, { { "-bg", PANEL }, { "-height", 62 } });
    header.pack({ { "-fill", "x" } });
    header.pack_propagate(false);
    tk::Label(header, { { "-text", "✂ MANUAL CROPPING" }, { "-fg", SKY }, { "-bg", PANEL }, { "-font", tk::font(STUDIO_TITLE_FONT) } })
        .pack({ { "-side", "left" }, { "-padx", 20 } });

    tk::Frame body(m_root, { { "-bg", BG } });
    body.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 12 }, { "-pady", 12 } });
    tk::Frame left(body, { { "-bg", PANEL }, { "-width", 255 } });
    left.pack({ { "-side", "left" }, { "-fill", "y" }, { "-padx", tk::Word { 0, 12 } } });
    // Fixes the column at 255 pixels; otherwise its width would follow its content.
    left.pack_propagate(false);
    tk::Frame viewport(body, { { "-bg", PREVIEW } });
    // Of the three columns only this one expands, so width gained by enlarging the window goes to
    // the page.
    viewport.pack({ { "-side", "left" }, { "-fill", "both" }, { "-expand", 1 }, { "-padx", tk::Word { 0, 12 } } });
    tk::Frame results(body, { { "-bg", PANEL }, { "-width", 260 } });
    results.pack({ { "-side", "left" }, { "-fill", "y" } });
    results.pack_propagate(false);
    // Windows draws its buttons a little taller than X11: on a 720-high screen the controls need
    // more height than the column has, and then scroll, as the passport sheet's do.
    tk::ScrollColumn controls(left, PANEL);
    controls.pack({ { "-fill", "both" }, { "-expand", 1 } });
    build_left(controls.content());
    build_canvas(viewport);
    build_right(results);

    m_status = tk::Label(m_root, { { "-text", READY_TEXT }, { "-fg", MUTED }, { "-bg", BAR }, { "-font", tk::font(SMALL_FONT) }, { "-anchor", "w" } });
    // The status bar is packed before the body takes the rest, so a low window shortens the body, not the bar.
    m_status.pack({ { "-fill", "x" }, { "-padx", 12 }, { "-pady", tk::Word { 0, 7 } }, { "-side", "bottom" }, { "-before", body.path() } });
}

void ManualCropWorkspace::build_left(const tk::Frame& column)
{
    tk::flat_button(column, "📂 Upload Document", GREEN, STUDIO_BUTTON, [this] { open(); }).pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", tk::Word { 16, 7 } } });
    m_filelabel = tk::Label(column, { { "-text", "No file loaded" }, { "-fg", MUTED }, { "-bg", PANEL }, { "-font", tk::font(SMALL_FONT) },
                                        { "-wraplength", 220 } });
    m_filelabel.pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", 3 } });
    // Stays disabled until install_pages() has filled it, and then becomes "readonly": a page can
    // be picked but not typed.
    m_pagesel = tk::Combobox(column, { { "-textvariable", m_pagevar.name() }, { "-state", "disabled" } });
    m_pagesel.pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", 7 } });
    m_pagesel.on_selected([this] { page_change(); });
    tk::Label(column, { { "-text", "SELECT CROP AREA" }, { "-fg", MUTED }, { "-bg", PANEL }, { "-font", tk::font(CAPTION_FONT) } })
        .pack({ { "-anchor", "w" }, { "-padx", 14 }, { "-pady", tk::Word { 16, 4 } } });
    const std::pair<CropMode, const char*> radios[] = {
        { CropMode::Front, "🟦 FRONT SIDE" }, { CropMode::Back, "🟩 BACK SIDE" }, { CropMode::Photo, "🟨 PHOTO" } };
    for (const auto& [mode, text] : radios)
        tk::Radiobutton(column, { { "-text", text }, { "-value", std::string(mode_value(mode)) }, { "-variable", m_mode.name() },
                                    { "-command", [this] { mode_change(); } }, { "-fg", WHITE }, { "-bg", PANEL }, { "-selectcolor", PREVIEW },
                                    { "-activebackground", PANEL }, { "-activeforeground", WHITE }, { "-highlightthickness", 0 },
                                    { "-font", tk::font(BUTTON_FONT) } })
            .pack({ { "-anchor", "w" }, { "-padx", 14 }, { "-pady", 3 } });
    tk::flat_button(column, "↩ Clear Selection", SLATE, STUDIO_BUTTON, [this] { clear_current(); }).pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", tk::Word { 12, 5 } } });
    tk::flat_button(column, "🧹 Clear All", RED, STUDIO_BUTTON, [this] { clear_all(); }).pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", 5 } });
    tk::Frame(column, { { "-bg", BORDER }, { "-height", 1 } }).pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", 12 } });
    m_enhance_btn = tk::flat_button(column, "✨ Photo Enhancer", ORANGE, STUDIO_BUTTON, [this] { enhance(); });
    m_enhance_btn.pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", 5 } });
    tk::flat_button(column, "👁 View Final Output", BLUE, STUDIO_BUTTON, [this] { final_preview(); }).pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", 5 } });
}

void ManualCropWorkspace::build_canvas(const tk::Frame& column)
{
    tk::Frame title_bar(column, { { "-bg", PANEL }, { "-height", 40 } });
    title_bar.pack({ { "-fill", "x" } });
    title_bar.pack_propagate(false);
    tk::Label(title_bar, { { "-text", "DOCUMENT VIEWPORT" }, { "-fg", WHITE }, { "-bg", PANEL }, { "-font", tk::font(VIEWPORT_FONT) } })
        .pack({ { "-side", "left" }, { "-padx", 14 } });
    m_zoomlabel = tk::Label(title_bar, { { "-text", "100%" }, { "-fg", SKY }, { "-bg", PANEL }, { "-font", tk::font(BUTTON_FONT) } });
    m_zoomlabel.pack({ { "-side", "right" }, { "-padx", 14 } });

    tk::Frame zoom_bar(column, { { "-bg", BAR }, { "-height", 34 } });
    zoom_bar.pack({ { "-fill", "x" } });
    zoom_bar.pack_propagate(false);
    const std::pair<const char*, tk::Command> zoom_buttons[] = {
        { "−", [this] { zoom_step(tk::ZoomDirection::Out); } },
        { "100%", [this] { setzoom(1.0); } },
        { "+", [this] { zoom_step(tk::ZoomDirection::In); } },
        { "FIT", [this] { fit(); } },
    };
    for (const auto& [text, command] : zoom_buttons)
        tk::flat_button(zoom_bar, text, BORDER, ZOOM_BUTTON, command)
            .pack({ { "-side", "left" }, { "-padx", 3 }, { "-pady", 3 } });

    m_canvas = tk::Canvas(column, { { "-bg", PREVIEW }, { "-highlightthickness", 0 }, { "-cursor", "crosshair" } });
    m_canvas.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 7 }, { "-pady", 7 } });
    m_view = tk::ZoomView(m_canvas, ZOOM_RULES);
    // The three mouse handlers share m_drag and m_rect: the press sets the anchor, the motion
    // draws the band and the release uses up both.
    m_canvas.bind("<ButtonPress-1>", [this](const tk::Event& e) { start(e); });
    m_canvas.bind("<B1-Motion>", [this](const tk::Event& e) { move(e); });
    m_canvas.bind("<ButtonRelease-1>", [this](const tk::Event& e) { end(e); });
    // One wheel event is one step, whatever its size; a delta of 0 zooms out.
    m_canvas.bind_wheel([this](const tk::Event& e) {
        m_view.wheel(e.delta);
        render();
    });
    // Resizing sends many of these events in a row, so the refit is delayed instead of done for
    // each one.
    m_canvas.bind("<Configure>", [this](const tk::Event&) { afterfit(); });
}

tk::Label ManualCropWorkspace::previewbox(const tk::Widget& parent, const char* title, const char* colour, int height) const
{
    tk::Frame box(parent, { { "-bg", PREVIEW }, { "-height", height } });
    box.pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", 6 } });
    // Without this the box would follow the size of the picture put in it, and the column's layout
    // would jump with each crop.
    box.pack_propagate(false);
    tk::Label(box, { { "-text", title }, { "-fg", WHITE }, { "-bg", colour }, { "-font", tk::font(CAPTION_FONT) } }).pack({ { "-fill", "x" } });
    tk::Label content(box, { { "-text", "Empty" }, { "-fg", MUTED }, { "-bg", PREVIEW } });
    content.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 7 }, { "-pady", 7 } });
    return content;
}

void ManualCropWorkspace::build_right(const tk::Frame& column)
{
    tk::Label(column, { { "-text", "CROP RESULTS" }, { "-fg", WHITE }, { "-bg", PANEL }, { "-font", tk::font(SECTION_FONT) } })
        .pack({ { "-anchor", "w" }, { "-padx", 14 }, { "-pady", tk::Word { 14, 8 } } });
    // On a low screen the boxes shrink so that the photo's box stays in the window.
    tk::update_idletasks();
    // Uses the constructor's calculation instead of asking the window, so the result does not
    // depend on the window being laid out yet.
    const int window_height = window_size_on_screen(WINDOW_SIZE, { m_root.screen_width(), m_root.screen_height() }).height;
    const int height = result_box_height(window_height);
    m_result_labels[slot(CropMode::Front)] = previewbox(column, "FRONT SIDE", BLUE, height);
    m_result_labels[slot(CropMode::Back)] = previewbox(column, "BACK SIDE", GREEN, height);
    m_result_labels[slot(CropMode::Photo)] = previewbox(column, "PHOTO", ORANGE, height);
}

void ManualCropWorkspace::set_status(const std::string& text) const { m_status.configure({ { "-text", text } }); }

std::string ManualCropWorkspace::status() const { return m_status.cget("-text"); }

imaging::Size ManualCropWorkspace::canvas_size() const { return { m_canvas.width(), m_canvas.height() }; }

// ----- closing

void ManualCropWorkspace::cleanup_and_close()
{
    m_session.clear_all();
    // The timers' callbacks capture this object, so the pending refit, next step, enhancer and
    // final preview are called off before the window goes.
    for (tk::Timer* timer : { &m_fit_job, &m_next_step_job, &m_enhancer_job, &m_final_job })
        timer->cancel();
    if (m_root.exists())
        m_root.destroy();
}

// Tk does not hand a grab back to its former holder when the window that took it goes away; this
// restores it for the crop window, or else the operator could click past it into the main window.
void ManualCropWorkspace::take_grab_back_after(const tk::Toplevel& child)
{
    // The binding belongs to this window, so it still runs while the child is being destroyed.
    const std::string child_path = child.path();
    tk::bind_event(child_path, "<Destroy>", [this, child_path](const tk::Event& event) {
        // A toplevel's bindings also receive the events of the widgets inside it, so the
        // destruction of a mere button or label is filtered out.
        if (event.widget != child_path)
            return;
        // During the event the child is not fully gone yet, so the grab is taken once Tk is idle.
        m_root.after_idle([this] {
            // Tk refuses a grab on a window that is not viewable, as during a hand-off, and a grab
            // that another dialog has taken meanwhile is left alone.
            if (m_root.exists() && m_root.is_viewable() && tk::grab_current().empty())
                m_root.grab_set();
        });
    }, m_root.path());
}

// ----- loading

void ManualCropWorkspace::bind_drop()
{
    // Anywhere in the window, not only on the page: the operator drops where the pointer happens to be.
    // A refusal by the extension is not reported; the upload button still works.
    tk::register_file_drop(m_root, file_drop_support(), [this](const std::string& path) { load(path); });
}

void ManualCropWorkspace::open()
{
    tk::FileDialogOptions options;
    options.file_types = { { "Supported Files", { "*.pdf", "*.jpg", "*.jpeg", "*.png" } } };
    std::optional<std::string> path = tk::dialogs().open_file(options, m_root);
    // No value and an empty path both count as a cancelled dialog, and the current document stays.
    if (path && !path->empty())
        load(*path);
}

// Runs slow work behind a busy cursor and tells whether the window survived it. On false the
// caller must not touch this object again, since it may have gone with the window.
bool ManualCropWorkspace::wait_busy(const std::function<void()>& work)
{
    // A copy on the stack, because m_root itself may be gone when the wait ends.
    const tk::Toplevel root = m_root;
    // The window can still receive events during the wait; this flag makes load(), unlock() and
    // page_change() ignore requests until it is over.
    m_waiting = true;
    tk::run_while_busy(root, work);
    if (!root.exists())
        return false;
    m_waiting = false;
    return true;
}

// Common entry for the upload button and for dropped files. An image is decoded into a single
// page, a PDF is opened by open_pdf(), and both end in install_pages(). The current document stays
// in place until the new one has been read.
void ManualCropWorkspace::load(const std::string& path)
{
    if (m_waiting)
        return;
    auto kind = document_kind(path);
    if (!kind) {
        tk::dialogs().show_warning("Notice", kind.message(), m_root);
        return;
    }
    if (*kind == DocumentKind::Image) {
        std::optional<util::Result<imaging::Image>> decoded;
        // The work uses the function's locals and not this object, so it can finish even if the
        // window is closed meanwhile.
        if (!wait_busy([&decoded, &path] { decoded.emplace(load_image_page(path)); }))
            return;
        auto& page = *decoded;
        if (!page) {
            tk::dialogs().show_error("Error", "Could not process document.\n" + page.message(), m_root);
            return;
        }
        std::vector<imaging::Image> pages;
        // An image becomes a document of one page, so page selector, zoom and cropping need no
        // case of their own for it.
        pages.push_back(std::move(page).value());
        install_pages(path, pdf::PageCache(std::move(pages)));
        return;
    }
    // Opening draws the first page with ink: a hostile file takes its time there, not the window's.
    PdfPages opened;
    // The first attempt passes no password; whether one is needed comes back as the outcome.
    if (!wait_busy([&opened, &path] { opened = open_pdf(path, std::nullopt); }))
        return;
    switch (opened.opening.outcome) {
    case PdfOpening::Opened:
        install(path, opened);
        return;
    case PdfOpening::NeedsPassword:
        // Only a locked document asks: a missing or damaged file says what is wrong instead.
        if (auto* dialog = tk::open_window<PasswordDialog>(m_root, path,
                [this, path](std::optional<std::string> password) { unlock(path, std::move(password)); }))
            take_grab_back_after(dialog->window());
        return;
    case PdfOpening::WrongPassword:
    case PdfOpening::Failed:
        tk::dialogs().show_error("Error", "Could not process document.\n" + opened.opening.message, m_root);
        return;
    }
}

void ManualCropWorkspace::unlock(const std::string& path, std::optional<std::string> password)
{
    // A cancelled or empty answer changes nothing. The window may have been closed, or another
    // load may have begun, while the dialog was open.
    if (!password || password->empty() || !m_root.exists() || m_waiting)
        return;
    PdfPages opened;
    const bool alive = wait_busy([&opened, &path, &password] { opened = open_pdf(path, *password); });
    // Placed ahead of both returns so that the password is overwritten on success, on failure and
    // when the window is gone.
    wipe(*password);
    if (!alive)
        return;
    // Every outcome but Opened gets the same message, so a wrong password and a damaged file read
    // alike here.
    if (opened.opening.outcome != PdfOpening::Opened) {
        tk::dialogs().show_error("Error", "Incorrect Password or Corrupted Document.", m_root);
        return;
    }
    install(path, opened);
}

void ManualCropWorkspace::show_render_error(const std::string& detail) const
{
    // A message of nothing but white space counts as empty and is replaced by the memory text, so
    // that the box never shows a bare "Details:".
    const bool says_nothing = utf8::trim_white_space(detail).empty();
    tk::dialogs().show_error("Render Error", "Could not render PDF pages.\nDetails: " + (says_nothing ? std::string(MEMORY_OVERLOAD_TEXT) : detail), m_root);
}

void ManualCropWorkspace::install(const std::string& path, PdfPages& opened)
{
    // A document can be opened and still yield no pages; this is caught before the session is
    // touched.
    if (!opened.pages) {
        show_render_error(opened.pages.message());
        return;
    }
    install_pages(path, std::move(opened.pages).value());
}

// Swaps the new document in. The session goes first and may refuse; in that case the method
// returns before any widget has changed.
void ManualCropWorkspace::install_pages(const std::string& path, pdf::PageCache pages)
{
    // Read now, because the cache is moved into the session on the next line.
    const int count = pages.page_count();
    util::Result<std::string> text = m_session.install(path, std::move(pages));
    if (!text) {
        show_render_error(text.message());
        return;
    }
    // The view must have the new picture first: clear_all() and fit() below both draw it.
    m_view.set_image(m_session.source());
    m_filelabel.configure({ { "-text", shown_file_name(base_name(path)) }, { "-fg", SKY } });
    m_pagesel.set_values(page_labels(static_cast<std::size_t>(count)));
    m_pagesel.configure({ { "-state", "readonly" } });
    m_pagevar.set("Page 1");
    // Boxes and crops of the previous document do not belong to the new pages.
    clear_all();
    fit();
    set_status(*text);
}

void ManualCropWorkspace::page_change()
{
    if (m_waiting)
        return;
    // A combobox answers -1 when its text matches none of its values; has_page() sorts out such
    // numbers.
    const int chosen = m_pagesel.current();
    if (!m_session.has_page(chosen))
        return;
    // Starts as true because select_page() may return without drawing; the lambda sets it to false
    // if the window was closed during a draw.
    bool alive = true;
    util::Status shown = m_session.select_page(chosen, [this, &alive](const std::function<void()>& draw) { alive = wait_busy(draw); });
    // Tested before the result is looked at, since everything below reads members.
    if (!alive)
        return;
    if (!shown) {
        // The page shown stays, and so does the selector's word for it.
        m_pagesel.set_current(m_session.page_index());
        show_render_error(shown.message());
        return;
    }
    m_view.set_image(m_session.source());
    // The boxes are positions on the old page, so they are cleared before the new page is fitted.
    clear_all();
    fit();
}

// ----- viewport

void ManualCropWorkspace::setzoom(double zoom)
{
    m_view.set_zoom(zoom);
    render();
}

void ManualCropWorkspace::zoom_step(tk::ZoomDirection direction)
{
    m_view.step(direction);
    render();
}

// Restarts the timer at each call, so a series of resize events leads to one fit, REFIT_DELAY_MS
// after the last of them.
void ManualCropWorkspace::afterfit()
{
    m_fit_job.cancel();
    m_fit_job = m_root.after(REFIT_DELAY_MS, [this] { fit(); });
}

void ManualCropWorkspace::fit()
{
    // The FIT button and a freshly loaded page also come here directly, which makes a waiting
    // refit superfluous.
    m_fit_job.cancel();
    if (!m_session.loaded())
        return;
    m_view.fit();
    render();
}

void ManualCropWorkspace::render()
{
    // The band's item number is forgotten, so a motion that follows creates a new band instead of
    // moving an old item.
    m_rect.reset();
    if (!m_session.loaded()) {
        m_view.clear();
        m_canvas.erase("all");
        return;
    }
    // The picture changes only with the page, the zoom or the canvas; a box drawn or cleared draws
    // the same picture again without resampling it.
    if (util::Status drawn = m_view.draw(); !drawn) {
        set_status("Cannot draw the page: " + drawn.message());
        return;
    }
    const tk::ViewOrigin origin = m_view.origin();
    const double zoom = m_view.zoom();
    // start() tests the pointer against this mapping, so it has to describe the picture just
    // drawn; a failed draw returns earlier and leaves the former mapping.
    m_mapping = { origin.x, origin.y, zoom };
    m_zoomlabel.configure({ { "-text", zoom_text(zoom) } });
    // Boxes are kept in page coordinates and converted at each drawing, so they stay on the same
    // spot of the page at any zoom.
    for (const auto& [mode, box] : m_session.boxes()) {
        const tk::ViewPoint a = tk::image_to_canvas({ static_cast<double>(box.left), static_cast<double>(box.top) }, origin, zoom);
        const tk::ViewPoint b = tk::image_to_canvas({ static_cast<double>(box.right), static_cast<double>(box.bottom) }, origin, zoom);
        m_canvas.create_rectangle(a.x, a.y, b.x, b.y, { { "-outline", mode_colour(mode) }, { "-width", 3 } });
    }
}

void ManualCropWorkspace::start(const tk::Event& event)
{
    // A press beside the page leaves m_drag empty, and move() and end() then ignore the rest of
    // the gesture.
    if (!m_session.loaded() || !on_page(m_mapping, m_session.source_size(), event.x, event.y))
        return;
    const tk::ViewPoint at = tk::canvas_to_image({ static_cast<double>(event.x), static_cast<double>(event.y) }, m_view.origin(), m_view.zoom());
    // The anchor is kept in page coordinates: if the wheel zooms in mid-drag, it stays on the same
    // point of the document.
    m_drag = PagePoint { at.x, at.y };
    if (m_rect) {
        m_canvas.erase(*m_rect);
        m_rect.reset();
    }
}

void ManualCropWorkspace::move(const tk::Event& event)
{
    if (!m_drag)
        return;
    // Only the band moves: the page picture stays as it is.
    const tk::ViewPoint from = tk::image_to_canvas({ m_drag->x, m_drag->y }, m_view.origin(), m_view.zoom());
    // The first motion creates the band and later ones shift its far corner. The colour is set
    // again each time because the mode may have changed since.
    if (m_rect) {
        m_canvas.coords(*m_rect, { from.x, from.y, static_cast<double>(event.x), static_cast<double>(event.y) });
        m_canvas.itemconfigure(*m_rect, { { "-outline", mode_colour(mode()) } });
    } else {
        // Dashed, to tell it from the solid outlines render() draws for stored boxes.
        m_rect = m_canvas.create_rectangle(from.x, from.y, event.x, event.y,
            { { "-outline", mode_colour(mode()) }, { "-width", 3 }, { "-dash", tk::Word { 7, 4 } } });
    }
}

void ManualCropWorkspace::end(const tk::Event& event)
{
    if (!m_drag)
        return;
    // The drag is copied and ended before anything can fail, so no return below leaves one active.
    const PagePoint from = *m_drag;
    m_drag.reset();
    if (m_rect) {
        m_canvas.erase(*m_rect);
        m_rect.reset();
    }
    const tk::ViewPoint to = tk::canvas_to_image({ static_cast<double>(event.x), static_cast<double>(event.y) }, m_view.origin(), m_view.zoom());
    // The page size is passed along with both corners; without a usable box the crop stored
    // earlier for this mode stays.
    std::optional<imaging::Box> box = selection_box(from, { to.x, to.y }, m_session.source_size());
    if (!box) {
        set_status(TOO_SMALL_TEXT);
        render();
        return;
    }
    // Read once and captured by the timer, so the dialog speaks of the crop just made even if
    // another radio button is chosen during the delay.
    const CropMode cropped = mode();
    util::Result<std::string> stored = m_session.store(cropped, *box);
    if (!stored) {
        set_status(stored.message());
        render();
        return;
    }
    update_previews();
    render();
    set_status(*stored);
    // A second crop made within the delay replaces the first one's dialog, so two never wait at
    // once.
    m_next_step_job.cancel();
    m_next_step_job = m_root.after(NEXT_STEP_DELAY_MS, [this, cropped] { next_step(cropped); });
}

// ----- workflow

CropMode ManualCropWorkspace::mode() const { return parse_mode(m_mode.get()); }

// Tk does not run a radio button's command when its variable is set from code, so callers follow
// this with mode_change() to update the status line.
void ManualCropWorkspace::set_mode(CropMode mode)
{
    m_mode.set(mode_value(mode));
    m_session.set_mode(mode);
}

void ManualCropWorkspace::mode_change()
{
    m_session.set_mode(mode());
    set_status(mode_status(mode()));
}

void ManualCropWorkspace::update_previews()
{
    for (CropMode mode : CROP_MODES) {
        const tk::Label& label = m_result_labels[slot(mode)];
        std::optional<tk::Photo>& photo = m_result_images[slot(mode)];
        // Asks for the same box open_enhancer() gives the enhancer, so a view fitted by its worker
        // can be shown here as it is.
        util::Result<const imaging::Image*> thumb = m_session.fitted(mode, RESULT_PREVIEW_BOX);
        if (!thumb) {
            label.configure({ { "-image", "" }, { "-text", "Empty" } });
            photo.reset();
            continue;
        }
        if (photo)
            photo->put(**thumb);
        else
            photo.emplace(**thumb);
        label.configure({ { "-image", photo->name() }, { "-text", "" } });
    }
}

void ManualCropWorkspace::clear_current()
{
    const std::string text = m_session.clear(mode());
    update_previews();
    render();
    set_status(text);
}

// Leaves the status line alone; install_pages() writes its own text after calling this.
void ManualCropWorkspace::clear_all()
{
    m_session.clear_all();
    update_previews();
    render();
}

void ManualCropWorkspace::next_step(CropMode stage)
{
    // The crop may have been cleared, or the window closed, while the timer ran; the dialog would
    // then have nothing to ask about.
    if (!m_session.crop(stage) || !m_root.exists())
        return;
    if (auto* dialog = tk::open_window<NextStepDialog>(m_root, stage, [this, stage](NextStep step) { on_next_step(stage, step); }))
        take_grab_back_after(dialog->window());
}

// Turns the dialog's answer into the next action. Recrop is settled first for all three stages,
// the photo then has one way on, and the switch is left with front and back.
void ManualCropWorkspace::on_next_step(CropMode stage, NextStep step)
{
    if (step == NextStep::Recrop) {
        clear_current();
        return;
    }
    if (stage == CropMode::Photo) {
        m_enhancer_job.cancel();
        // Any answer but Recrop leads from the photo to the enhancer, and true brings up the final
        // preview after it.
        m_enhancer_job = m_root.after(ENHANCER_DELAY_MS, [this] { open_enhancer(true); });
        return;
    }
    switch (step) {
    case NextStep::Back:
        // Moving on to the back makes sense after the front alone; for any other stage the answer
        // is ignored.
        if (stage == CropMode::Front) {
            set_mode(CropMode::Back);
            mode_change();
        }
        return;
    case NextStep::Photo:
        set_mode(CropMode::Photo);
        mode_change();
        return;
    case NextStep::Done:
        final_preview();
        return;
    // Already handled at the top; listed so that the switch names each step.
    case NextStep::Recrop:
        return;
    }
}

void ManualCropWorkspace::enhance()
{
    if (!m_session.crop(CropMode::Photo)) {
        // The mode is switched before the notice, so once it is closed the next drag selects the
        // photo.
        set_mode(CropMode::Photo);
        mode_change();
        tk::dialogs().show_info("Notice", "Please select the PHOTO area first.", m_root);
        return;
    }
    open_enhancer(true);
}

void ManualCropWorkspace::open_enhancer(bool reopen_final)
{
    const imaging::Image* photo = m_session.crop(CropMode::Photo);
    // Returns without a message because a timer may call this after the photo or the window has
    // gone; enhance() tells the operator about a missing photo itself.
    if (!photo || !m_root.exists())
        return;
    try {
        // The worker fits the result for the result preview and the final preview too, so that they
        // show it without resampling the full photo again on this thread.
        std::vector<imaging::Size> boxes { RESULT_PREVIEW_BOX, final_preview_panel_box({ m_root.screen_width(), m_root.screen_height() }) };
        if (auto* enhancer = tk::open_window<PhotoEnhancer>(m_root, *photo, std::move(boxes),
                [this, reopen_final](imaging::Image enhanced_photo, std::vector<FittedView> views) {
                    enhanced(std::move(enhanced_photo), std::move(views), reopen_final);
                }))
            take_grab_back_after(enhancer->window());
    } catch (...) {
        tk::dialogs().show_error("Error", "Could not open the photo enhancer.\n" + util::current_exception_text(), m_root);
    }
}

// Receives the enhancer's result. The photo and its fitted views are stored together, so the
// previews repainted next show the enhanced picture and not views of the old one.
void ManualCropWorkspace::enhanced(imaging::Image photo, std::vector<FittedView> views, bool reopen_final)
{
    const std::string text = m_session.replace_photo(std::move(photo), std::move(views));
    update_previews();
    render();
    set_status(text);
    if (reopen_final) {
        // A reopening that is still waiting is replaced, so several results in a row bring up one
        // preview.
        m_final_job.cancel();
        m_final_job = m_root.after(FINAL_PREVIEW_DELAY_MS, [this] { final_preview(); });
    }
}

FinalPreviewStudio* ManualCropWorkspace::final_window() const
{
    // The window is checked through its own handle: m_final may point to an object that went with
    // its window, so it is not followed before this test has passed.
    return m_final && m_final_win.exists() ? m_final : nullptr;
}

// Called by the preview as it closes. Pointer and handle are reset together, and the next
// final_preview() opens a new window.
void ManualCropWorkspace::forget_final_window()
{
    m_final = nullptr;
    m_final_win = {};
}

void ManualCropWorkspace::final_preview()
{
    if (!m_session.any_crop()) {
        tk::dialogs().show_warning("Notice", "Please select at least one area.", m_root);
        return;
    }
    // One preview at a time: an open one is raised and re-read, which is also how it picks up an
    // enhanced photo.
    if (FinalPreviewStudio* open_preview = final_window()) {
        tk::guarded([open_preview] {
            open_preview->window().lift();
            open_preview->refresh();
        });
        return;
    }
    m_final = tk::open_window<FinalPreviewStudio>(m_root, *this);
    // Opening can fail and give null; the handle is then empty too, and final_window() answers
    // null.
    m_final_win = m_final ? m_final->window() : tk::Toplevel {};
    if (m_final)
        take_grab_back_after(m_final_win);
}

// ----- hand-off

void ManualCropWorkspace::show_again()
{
    if (!m_root.exists())
        return;
    m_root.deiconify();
    if (FinalPreviewStudio* preview = final_window()) {
        preview->window().deiconify();
        // Tk grabs viewable windows only, so the reappearance is carried out first.
        tk::update_idletasks();
        preview->window().grab_set();
    } else {
        m_root.grab_set();
    }
}

void ManualCropWorkspace::add_to_global_queue()
{
    if (!m_app) {
        // Both windows were hidden before this call, so they return first and the message has a
        // visible parent.
        show_again();
        tk::dialogs().show_warning("Notice", "Queue feature is managed via the Master App.", m_root);
        return;
    }
    // The pair is passed as a callback, which leaves it to try_add() when to make the copy.
    switch (m_app->try_add([this] { return m_session.pair_copy(); })) {
    case kestrolane::QueueAddition::Full:
        show_again();
        tk::dialogs().show_warning("Queue Full", "Global Queue Full (" + kestrolane::queue_fill_text(kestrolane::PRINT_QUEUE_CAPACITY) + ").", m_root);
        return;
    case kestrolane::QueueAddition::NothingToAdd:
        // No box is shown for this answer; the operator simply gets the windows back.
        show_again();
        return;
    case kestrolane::QueueAddition::Added:
        break;
    }
    // Read after the addition, so the number shown includes this card.
    const std::size_t count = m_app->shared_print_queue().size();
    // Shown over the main window, since the crop window is still hidden and is closed right after.
    tk::dialogs().show_info("Success", "Document added to Queue.\nTotal in Queue: " + kestrolane::queue_fill_text(count), m_app->root());
    cleanup_and_close();
}

void ManualCropWorkspace::print_single_card()
{
    if (!m_app) {
        show_again();
        tk::dialogs().show_info("Notice", "Print features are managed via the Master App.", m_root);
        return;
    }
    try {
        util::Status loaded = kestrolane::print_studio_module().ensure_loaded();
        // Turned into an exception so that a failed load, a missing pair and a sheet that cannot
        // open share one way back in the catch block.
        if (!loaded)
            throw std::runtime_error(loaded.message());
        std::optional<kestrolane::CardPair> pair = m_session.pair_copy();
        if (!pair)
            throw std::runtime_error("The front and the back are both needed.");
        // The sheet takes a queue, so a single print is a queue of one card.
        kestrolane::PrintQueue cards;
        cards.push_back(std::move(*pair));
        // The sheet is the main window's child and outlives this window.
        tk::open_window<kestrolane::A4PrintPreviewStudio>(m_app->root(), kestrolane::SheetMode::Single, std::move(cards), "manual");
        // Comes last: if anything above throws, the crops are still there and the operator can try
        // again.
        cleanup_and_close();
    } catch (...) {
        const std::string text = util::current_exception_text();
        // The windows return before the error box, which uses the crop window as its parent.
        show_again();
        tk::dialogs().show_error("Error", "Print Studio could not be loaded.\n" + text, m_root);
    }
}

} // namespace manual_crop
