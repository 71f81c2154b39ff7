/*
 * Lets the operator tune a photo with four sliders on a small preview and then applies the same
 * factors to the full-size copy. Slider moves and resizes go through schedule_refresh() to
 * refresh(), which works on the Tk thread from m_preview_src. apply() hands m_src to a worker, and
 * poll_result() collects the outcome by timer, calls the owner and closes the window. m_working is
 * set between those two and holds off redraws and a second Apply.
 */
#include "manual_crop_studio/photo_enhancer_window.hpp"

#include "imaging/geometry.hpp"
#include "imaging/lanczos.hpp"
#include "imaging/pixel_maps.hpp"
#include "manual_crop_studio/crop_geometry.hpp"
#include "manual_crop_studio/crop_palette.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"

#include <chrono>
#include <stdexcept>
#include <system_error>

namespace manual_crop {
namespace {

// One slider of the panel. The pointer to member lets build() create all four in one loop and
// still bind each to its own variable.
struct SliderRow {
    const char* caption;
    tk::DoubleVar PhotoEnhancer::*variable;
    double from, to;
};

// The default way to run Apply's work, used when the constructor is given no starter of its own.
std::jthread start_thread(std::function<void()> work) { return std::jthread(std::move(work)); }

} // namespace

// The form for owners that want only the photo: it passes no view boxes and wraps the callback in
// one that drops the views.
PhotoEnhancer::PhotoEnhancer(const tk::Widget& parent, const imaging::Image& photo, Callback callback, Process process,
    StartWorker start_worker)
    : PhotoEnhancer(parent, photo, {}, [callback = std::move(callback)](imaging::Image enhanced, std::vector<FittedView>) { callback(std::move(enhanced)); },
        std::move(process), std::move(start_worker))
{
}

PhotoEnhancer::PhotoEnhancer(const tk::Widget& parent, const imaging::Image& photo, std::vector<imaging::Size> view_boxes, ViewsCallback callback,
    Process process, StartWorker start_worker)
    : m_win(parent, { { "-bg", BG } })
    , m_view_boxes(std::move(view_boxes))
    , m_callback(std::move(callback))
    , m_process(std::move(process))
    , m_start_worker(start_worker ? std::move(start_worker) : StartWorker(start_thread))
{
    try {
        m_win.title("Photo Studio - Enhancer");
        const imaging::Size size = window_size_on_screen({ 900, 650 }, { m_win.screen_width(), m_win.screen_height() });
        m_win.geometry(std::to_string(size.width) + "x" + std::to_string(size.height));
        // The minimum may not exceed the size just chosen: 900x650 gives 760x560, while a window
        // held to 700x500 gets 700x500 as its minimum.
        m_win.minsize(std::min(760, size.width), std::min(560, size.height));
        m_win.transient(parent);
        m_win.grab_set();
        auto source = enhancer_preview_source(photo);
        if (!source)
            throw std::runtime_error(source.message());
        m_preview_src = std::move(source).value();
        // Held by shared pointer and const, so a worker can go on reading it after the window is
        // gone. The caller's photo is copied or converted to RGB here and is not needed
        // afterwards.
        m_src = std::make_shared<const imaging::Image>(photo.mode() == imaging::Mode::RGB ? photo.copy() : imaging::convert(photo, imaging::Mode::RGB));
        m_win.protocol("WM_DELETE_WINDOW", [this] { safe_close(); });
        build();
        m_view.bind("<Configure>", [this](const tk::Event&) { schedule_refresh(); });
        m_refresh_job = m_win.after(ENHANCER_FIRST_REDRAW_MS, [this] { refresh(); });
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the window and
        // its grab are removed here before the error goes on to the caller.
        if (m_win.exists())
            m_win.destroy();
        throw;
    }
}

PhotoEnhancer::~PhotoEnhancer()
{
    // A worker still running finishes its pass on its own copy; its result is never read.
    if (m_worker.joinable())
        m_worker.request_stop();
}

void PhotoEnhancer::build()
{
    tk::Frame header(m_win, { { "-bg", PANEL }, { "-height", 56 } });
    header.pack({ { "-fill", "x" } });
    // Without this the packer would shrink the frame to its children and ignore the height of 56;
    // the controls column keeps its width of 250 the same way.
    header.pack_propagate(false);
    tk::Label(header, { { "-text", "✨ Image Enhancer" }, { "-fg", SKY }, { "-bg", PANEL }, { "-font", tk::font(ENHANCER_TITLE_FONT) } })
        .pack({ { "-side", "left" }, { "-padx", 18 }, { "-pady", 12 } });
    tk::Frame body(m_win, { { "-bg", BG } });
    body.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 14 }, { "-pady", 14 } });
    tk::Frame controls(body, { { "-bg", PANEL }, { "-width", 250 } });
    controls.pack({ { "-side", "left" }, { "-fill", "y" }, { "-padx", tk::Word { 0, 12 } } });
    controls.pack_propagate(false);
    tk::Frame area(body, { { "-bg", PREVIEW } });
    area.pack({ { "-side", "left" }, { "-fill", "both" }, { "-expand", 1 } });
    m_view = tk::Label(area, { { "-bg", PREVIEW }, { "-text", "Loading preview..." }, { "-fg", MUTED }, { "-font", tk::font(MESSAGE_FONT) } });
    m_view.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 12 }, { "-pady", 12 } });

    // The sliders below name this style, so the two strings have to stay the same.
    tk::call({ "ttk::style", "configure", "Crop.Horizontal.TScale", "-background", PANEL });
    const SliderRow rows[] = {
        { "Brightness", &PhotoEnhancer::m_brightness, 0.75, 1.3 },
        { "Contrast", &PhotoEnhancer::m_contrast, 0.75, 1.35 },
        { "Color", &PhotoEnhancer::m_color, 0.75, 1.35 },
        { "Sharpness", &PhotoEnhancer::m_sharpness, 0.5, 2.0 },
    };
    for (const SliderRow& row : rows) {
        tk::Label(controls, { { "-text", row.caption }, { "-fg", WHITE }, { "-bg", PANEL }, { "-font", tk::font(BUTTON_FONT) } })
            .pack({ { "-anchor", "w" }, { "-padx", 14 }, { "-pady", tk::Word { 14, 2 } } });
        tk::Scale scale(controls, { { "-from", row.from }, { "-to", row.to }, { "-orient", "horizontal" }, { "-style", "Crop.Horizontal.TScale" },
                                      { "-variable", (this->*row.variable).name() }, { "-command", [this] { schedule_refresh(); } } },
            true);
        scale.pack({ { "-fill", "x" }, { "-padx", 14 } });
        m_sliders.push_back(scale);
    }
    m_auto_btn = tk::flat_button(controls, "✨ AUTO ENHANCE", ORANGE, ENHANCER_BUTTON.with_foreground(DARK_TEXT), [this] { auto_enhance(); });
    m_auto_btn.pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", tk::Word { 20, 7 } }, { "-ipady", 8 } });
    m_apply_btn = tk::flat_button(controls, "✓ APPLY SETTINGS", GREEN, ENHANCER_BUTTON, [this] { apply(); });
    m_apply_btn.pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", 5 }, { "-ipady", 8 } });
    m_cancel_btn = tk::flat_button(controls, "Cancel", SLATE, ENHANCER_QUIET_BUTTON, [this] { safe_close(); });
    m_cancel_btn.pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", 5 }, { "-ipady", 6 } });
    tk::Label(controls, { { "-text", "Preview is low-res for speed.\nApply writes to full resolution." }, { "-fg", MUTED }, { "-bg", PANEL },
                            { "-justify", "left" }, { "-font", tk::font(SMALL_FONT) } })
        .pack({ { "-anchor", "w" }, { "-padx", 14 }, { "-pady", 14 } });
}

PhotoSettings PhotoEnhancer::settings() const
{
    return { m_brightness.get(), m_contrast.get(), m_color.get(), m_sharpness.get() };
}

void PhotoEnhancer::safe_close()
{
    // Both timers call back into this object, so they are cancelled before the window goes.
    m_refresh_job.cancel();
    m_poll_job.cancel();
    if (m_win.exists())
        m_win.destroy();
}

void PhotoEnhancer::auto_enhance()
{
    if (m_working)
        return;
    m_brightness.set(AUTO_SETTINGS.brightness);
    m_contrast.set(AUTO_SETTINGS.contrast);
    m_color.set(AUTO_SETTINGS.color);
    m_sharpness.set(AUTO_SETTINGS.sharpness);
    // Called directly, not through the delay, so the preview follows the button at once.
    refresh();
}

// Each call replaces the pending redraw, so a steady drag leads to one redraw,
// ENHANCER_REDRAW_DELAY_MS after the last movement.
void PhotoEnhancer::schedule_refresh()
{
    if (m_working)
        return;
    m_refresh_job.cancel();
    m_refresh_job = m_win.after(ENHANCER_REDRAW_DELAY_MS, [this] { refresh(); });
}

void PhotoEnhancer::refresh()
{
    // A direct call may overtake a scheduled one; cancelling it avoids drawing the same settings
    // twice.
    m_refresh_job.cancel();
    if (m_working || !m_win.exists())
        return;
    const imaging::Size view { m_view.width(), m_view.height() };
    // A widget that is not laid out yet reports a tiny size, 1x1 in Tk, so the redraw is tried
    // again later instead of fitting the photo into nothing.
    if (view.width < 40 || view.height < 40) {
        m_refresh_job = m_win.after(ENHANCER_RETRY_MS, [this] { refresh(); });
        return;
    }
    // A redraw that fails leaves the last preview on show.
    auto processed = enhance_photo(m_preview_src, settings());
    if (!processed)
        return;
    const imaging::Size box = enhancer_view_box(view);
    // The fitted size picks the resampler: 1100x880 shown at 550x440 is reduced, while 300x240
    // shown at 550x440 would be enlarged and goes to contain(). Equal sizes count as reducing.
    const imaging::Size size = imaging::contain_size({ processed->width(), processed->height() }, box);
    // Reducing, as a view of the 1100-px copy mostly is, our own Lanczos-3 costs a fraction of a
    // millisecond where the library's resampler took 12–37 ms of every redraw to set itself up.
    auto shown = size.width <= processed->width() && size.height <= processed->height() ? imaging::reduce_lanczos(*processed, size)
                                                                                        : imaging::contain(*processed, box.width, box.height);
    if (!shown)
        return;
    // The Tk image is made once and refilled on later redraws. The label refers to it by name, so
    // it has to stay alive in the member.
    if (m_tk_img)
        m_tk_img->put(*shown);
    else
        m_tk_img.emplace(*shown);
    m_view.configure({ { "-image", m_tk_img->name() }, { "-text", "" } });
    ++m_refresh_count;
}

// Disabling the widgets stops clicks, while m_working stops what comes from timers and resizes.
// The close box stays usable.
void PhotoEnhancer::set_working(bool working)
{
    m_working = working;
    const char* state = working ? "disabled" : "normal";
    m_apply_btn.configure({ { "-state", state }, { "-text", working ? "ENCODING..." : "✓ APPLY SETTINGS" } });
    m_auto_btn.set_state(state);
    for (const tk::Scale& scale : m_sliders)
        scale.configure({ { "-state", state } });
    m_cancel_btn.set_state(state);
}

void PhotoEnhancer::apply()
{
    if (m_working || !m_win.exists())
        return;
    set_working(true);
    const PhotoSettings snapshot = settings();
    // The future is taken before the promise moves into the worker. The promise sits behind a
    // shared pointer because it cannot be copied, and a std::function needs a callable that can.
    std::promise<util::Result<Outcome>> promise;
    m_result = promise.get_future();
    // The worker holds the photo, the factors, the boxes and the promise: nothing of the window.
    auto work = [source = m_src, snapshot, boxes = m_view_boxes, process = m_process, promise = std::make_shared<decltype(promise)>(std::move(promise))] {
        // An exception leaving a thread function would end the program, so it is turned into an
        // error result that poll_result() can show.
        try {
            util::Result<imaging::Image> processed = process(*source, snapshot);
            if (!processed) {
                promise->set_value(processed.error());
                return;
            }
            Outcome outcome { std::move(processed).value(), {} };
            // The views are fitted here from the enhanced photo, so this resampling stays off the
            // Tk thread too.
            outcome.views = fitted_views(outcome.photo, boxes);
            promise->set_value(std::move(outcome));
        } catch (...) {
            promise->set_value(util::Error { "Cannot enhance the photo" });
        }
    };
    try {
        if (m_worker.joinable())
            m_worker.join(); // the last Apply's worker has already handed over its result
        m_worker = m_start_worker(std::move(work));
    } catch (const std::system_error&) {
        // No thread: the window must not stay locked with nothing working.
        m_result = {};
        set_working(false);
        tk::dialogs().show_error("Error", PROCESS_FAILED_TEXT, m_win);
        return;
    }
    // The result is fetched by timer, so widgets and the owner's callback are touched on the Tk
    // thread, not on the worker.
    m_poll_job = m_win.after(ENHANCER_POLL_MS, [this] { poll_result(); });
}

void PhotoEnhancer::poll_result()
{
    if (!m_win.exists())
        return;
    if (!m_result.valid())
        return;
    // A wait of zero only asks whether the result is there; a longer one would freeze the window.
    if (m_result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        m_poll_job = m_win.after(ENHANCER_POLL_MS, [this] { poll_result(); });
        return;
    }
    // get() empties the future, so the result can be taken only once.
    util::Result<Outcome> result = m_result.get();
    // The controls are released before the outcome is looked at, so after a failure the window
    // stays open with its sliders as they were and Apply can be tried again.
    set_working(false);
    if (!result) {
        tk::dialogs().show_error("Error", PROCESS_FAILED_TEXT, m_win);
        return;
    }
    // The window closes even when the owner's callback fails.
    ViewsCallback callback = m_callback;
    tk::guarded([&] {
        Outcome outcome = std::move(result).value();
        callback(std::move(outcome.photo), std::move(outcome.views));
    });
    safe_close();
}

} // namespace manual_crop
