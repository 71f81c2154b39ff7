#pragma once
// "✂ MANUAL CROPPING": the modal window in which the operator opens any PDF, JPEG or PNG, pages
// through it, zooms, and drags the card's front, back and face photo out of the page by hand. Each
// crop is followed by the next-step dialog; the photo goes through the slider enhancer; the final
// preview sends the pair to the main window's print queue or to a single A4 card sheet. The
// document and the crops live in a CropSession; this class shows them and turns the operator's
// actions into calls. It lives as long as its window (tk::open_window).
#include "manual_crop_studio/crop_geometry.hpp"
#include "manual_crop_studio/crop_session.hpp"
#include "manual_crop_studio/next_step_dialog.hpp"
#include "print_studio/queue_owner.hpp"
#include "tk/callbacks.hpp"
#include "tk/canvas.hpp"
#include "tk/photo.hpp"
#include "tk/toplevel.hpp"
#include "tk/variable.hpp"
#include "tk/zoom_view.hpp"
#include "util/module_init.hpp"

#include <array>
#include <optional>
#include <string>

namespace manual_crop {

class FinalPreviewStudio;
struct PdfPages;

inline constexpr int REFIT_DELAY_MS = 100;
inline constexpr int NEXT_STEP_DELAY_MS = 100;
inline constexpr int ENHANCER_DELAY_MS = 120;
inline constexpr int FINAL_PREVIEW_DELAY_MS = 100;

// The module's one-time load: it decides whether files can be dropped (manual_crop_module.hpp).
util::ModuleInit& manual_crop_studio_module();

class ManualCropWorkspace {
public:
    // Opens the window over `parent`, transient for it and holding the input grab, and returns at
    // once. `app` is the main window that receives the pairs; without one the queue and print
    // actions only say that the main window manages them.
    ManualCropWorkspace(const tk::Widget& parent, kestrolane::QueueOwner* app);
    ManualCropWorkspace(const ManualCropWorkspace&) = delete;
    ManualCropWorkspace& operator=(const ManualCropWorkspace&) = delete;
    const tk::Toplevel& window() const { return m_root; }

    // The close box, and the end of a successful hand-off: crops dropped, timers cancelled, window gone.
    void cleanup_and_close();

    // "📂 Upload Document": the open dialog, then load().
    void open();
    // The one way a document comes in (the open dialog, and a file drop where it is offered).
    void load(const std::string& path);
    // The page selector's choice: that page shown and fitted, the crops dropped.
    void page_change();

    // The viewport: a zoom asked for (held by ZOOM_RULES), a zoom button's step.
    void setzoom(double zoom);
    void zoom_step(tk::ZoomDirection direction);
    void afterfit();
    void fit();
    void render();
    void start(const tk::Event& event);
    void move(const tk::Event& event);
    void end(const tk::Event& event);

    // The crop workflow.
    void mode_change();
    void set_mode(CropMode mode); // moves the radio buttons, without mode_change()
    CropMode mode() const;
    void update_previews();
    void clear_current();
    void clear_all();
    void enhance();
    void open_enhancer(bool reopen_final = false);
    void final_preview();
    // What follows a crop of `stage`, 100 ms after it: the next-step dialog and its answer.
    void next_step(CropMode stage);

    // The hand-off, from the final preview.
    void add_to_global_queue();
    void print_single_card();

    // What the final preview uses.
    const CropSession& session() const { return m_session; }
    // The crop fitted into `box`, made once per crop (CropSession::fitted).
    util::Result<const imaging::Image*> fitted_crop(CropMode mode, imaging::Size box) { return m_session.fitted(mode, box); }
    void forget_final_window();
    FinalPreviewStudio* final_window() const;

    // What the tests and benchmarks read.
    double zoom() const { return m_view.zoom(); }
    ViewMapping mapping() const { return m_mapping; }
    std::string status() const;
    const tk::Canvas& canvas() const { return m_canvas; }
    const tk::Combobox& page_selector() const { return m_pagesel; }
    const tk::Label& result_label(CropMode mode) const { return m_result_labels[static_cast<std::size_t>(mode)]; }
    int resample_count() const { return m_view.resample_count(); }
    imaging::Size canvas_size() const;

private:
    void build();
    void build_left(const tk::Frame& column);
    void build_canvas(const tk::Frame& column);
    void build_right(const tk::Frame& column);
    // The whole window takes dropped files, where the extension is present; they load as from the dialog.
    void bind_drop();
    tk::Label previewbox(const tk::Widget& parent, const char* title, const char* colour, int height) const;
    void set_status(const std::string& text) const;
    void install(const std::string& path, PdfPages& opened);
    void install_pages(const std::string& path, pdf::PageCache pages);
    void show_render_error(const std::string& detail) const;
    void unlock(const std::string& path, std::optional<std::string> password);
    void on_next_step(CropMode stage, NextStep step);
    void enhanced(imaging::Image photo, std::vector<FittedView> views, bool reopen_final);
    void show_again();
    // When a dialog or window opened over this one goes, the grab comes back here.
    void take_grab_back_after(const tk::Toplevel& child);
    // Runs `work` (opening or drawing, never Tk) on a worker while the window waits busy; false when
    // the window went meanwhile. A drop or a page choice that comes during the wait is let go.
    bool wait_busy(const std::function<void()>& work);

    kestrolane::QueueOwner* m_app;
    tk::Toplevel m_root;
    CropSession m_session;
    bool m_waiting = false; // a document is being opened or a page drawn on a worker
    ViewMapping m_mapping;
    std::optional<PagePoint> m_drag; // the press point in page pixels, so a redraw mid-drag cannot move it
    std::optional<tk::Canvas::Item> m_rect;
    tk::StringVar m_mode { "front" };
    tk::StringVar m_pagevar { "Page 1" };

    tk::ZoomView m_view; // the page on the canvas and its zoom, resampled only when what shows changes

    tk::Timer m_fit_job, m_next_step_job, m_enhancer_job, m_final_job;
    FinalPreviewStudio* m_final = nullptr;
    tk::Toplevel m_final_win;

    tk::Label m_status, m_filelabel, m_zoomlabel;
    tk::Combobox m_pagesel;
    tk::Button m_enhance_btn;
    tk::Canvas m_canvas;
    std::array<tk::Label, 3> m_result_labels; // front, back, photo
    std::array<std::optional<tk::Photo>, 3> m_result_images;
};

} // namespace manual_crop
