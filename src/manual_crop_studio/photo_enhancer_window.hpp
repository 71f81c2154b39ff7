#pragma once
// "Photo Studio - Enhancer": the manual crop studio's slider enhancer for the cut-out face photo.
// Four sliders redraw a reduced preview 90 ms after they stop; "✓ APPLY SETTINGS" runs the chain on
// the full-size photo on a worker thread, which owns what it reads and never touches the toolkit,
// while the event thread polls for its result every 60 ms. A success goes to the owner's callback
// once, on the event thread, and the window closes; a failure says "Could not process image." and
// leaves the window as it was. This is not the card workspaces' face enhancer: they share the
// imaging operations only.
#include "imaging/image.hpp"
#include "manual_crop_studio/crop_session.hpp"
#include "manual_crop_studio/slider_enhancement.hpp"
#include "tk/callbacks.hpp"
#include "tk/photo.hpp"
#include "tk/toplevel.hpp"
#include "tk/variable.hpp"
#include "util/result.hpp"

#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace manual_crop {

inline constexpr int ENHANCER_REDRAW_DELAY_MS = 90;
inline constexpr int ENHANCER_FIRST_REDRAW_MS = 120;
inline constexpr int ENHANCER_RETRY_MS = 100;
inline constexpr int ENHANCER_POLL_MS = 60;
inline constexpr const char* PROCESS_FAILED_TEXT = "Could not process image.";

class PhotoEnhancer {
public:
    using Callback = std::function<void(imaging::Image enhanced)>;
    // The enhanced photo with the views of it the owner asked for (see fitted_views).
    using ViewsCallback = std::function<void(imaging::Image enhanced, std::vector<FittedView> views)>;
    // The full-size chain; a test may put a failing one in its place.
    using Process = std::function<util::Result<imaging::Image>(const imaging::Image&, const PhotoSettings&)>;
    // How the worker is started; a test may make starting fail.
    using StartWorker = std::function<std::jthread(std::function<void()> work)>;

    // Opens the window over `parent` with the input grab on its own RGB copy of `photo` and returns
    // at once. Throws when the window cannot be built (no window is left then).
    PhotoEnhancer(const tk::Widget& parent, const imaging::Image& photo, Callback callback, Process process = enhance_photo,
        StartWorker start_worker = {});
    // The same, and the worker also fits the result to each of `view_boxes`: the owner's previews of
    // the photo are then ready when it is handed back, instead of each resampling the full photo on
    // the event thread while the operator waits.
    PhotoEnhancer(const tk::Widget& parent, const imaging::Image& photo, std::vector<imaging::Size> view_boxes, ViewsCallback callback,
        Process process = enhance_photo, StartWorker start_worker = {});
    ~PhotoEnhancer();
    PhotoEnhancer(const PhotoEnhancer&) = delete;
    PhotoEnhancer& operator=(const PhotoEnhancer&) = delete;
    const tk::Toplevel& window() const { return m_win; }

    // "Cancel", the close box, and the end of a successful Apply: never calls back.
    void safe_close();
    // "✨ AUTO ENHANCE": the sliders to AUTO_SETTINGS and one redraw at once.
    void auto_enhance();
    void schedule_refresh();
    // Redraws the preview from the reduced copy at the current slider values.
    void refresh();
    // "✓ APPLY SETTINGS".
    void apply();

    PhotoSettings settings() const;
    bool working() const { return m_working; }
    int refresh_count() const { return m_refresh_count; }
    const imaging::Image& preview_source() const { return m_preview_src; }
    const tk::Label& view() const { return m_view; }

private:
    void build();
    void set_working(bool working);
    void poll_result();

    tk::Toplevel m_win;
    std::shared_ptr<const imaging::Image> m_src;
    imaging::Image m_preview_src;
    std::vector<imaging::Size> m_view_boxes;
    ViewsCallback m_callback;
    Process m_process;
    StartWorker m_start_worker;

    tk::DoubleVar m_brightness { 1.0 };
    tk::DoubleVar m_contrast { 1.0 };
    tk::DoubleVar m_color { 1.0 };
    tk::DoubleVar m_sharpness { 1.0 };
    tk::Timer m_refresh_job;
    tk::Timer m_poll_job;
    bool m_working = false;
    struct Outcome {
        imaging::Image photo;
        std::vector<FittedView> views;
    };
    std::future<util::Result<Outcome>> m_result;
    std::jthread m_worker;

    tk::Label m_view;
    std::vector<tk::Scale> m_sliders;
    tk::Button m_auto_btn, m_apply_btn, m_cancel_btn;
    std::optional<tk::Photo> m_tk_img;
    int m_refresh_count = 0;
};

} // namespace manual_crop
