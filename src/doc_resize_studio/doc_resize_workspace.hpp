#pragma once
// The document resizer's window: open a PDF / JPG / PNG, choose a page, crop it with a rubber band on
// the canvas, turn it, resize it exactly and write it as JPEG, PNG or a one-page PDF. The document and
// its edits live in a DocumentSession; this class shows them and turns the operator's actions into calls.
#include "doc_resize_studio/doc_export.hpp"
#include "doc_resize_studio/doc_session.hpp"
#include "print_studio/card_pair.hpp"
#include "tk/callbacks.hpp"
#include "tk/canvas.hpp"
#include "tk/photo.hpp"
#include "tk/toplevel.hpp"
#include "tk/variable.hpp"
#include "tk/widget.hpp"
#include "tk/zoom_view.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace doc_resize {

// The window's size on a screen: 1280 × 820, on a smaller screen the screen less 40 × 80 but never
// under 900 × 620 (tk::fit_to_screen); it is centred on the screen at that size.
inline constexpr imaging::Size RESIZER_WINDOW_SIZE { 1280, 820 };
imaging::Size resizer_window_size(imaging::Size screen);
// The exact-resize dialog, centred on the screen at its fixed size.
inline constexpr imaging::Size EXACT_RESIZE_DIALOG_SIZE { 520, 300 };

class DocResizeWorkspace {
public:
    explicit DocResizeWorkspace(const tk::Widget& parent);
    virtual ~DocResizeWorkspace() = default;
    DocResizeWorkspace(const DocResizeWorkspace&) = delete;
    DocResizeWorkspace& operator=(const DocResizeWorkspace&) = delete;

    const tk::Toplevel& window() const { return win; }
    void close();

    // Actions of the toolbar and the view.
    void open_file();
    void load_file(const std::string& path);
    void page_changed();
    void reset_current();
    void clear_document();
    void enable_crop();
    void crop_start(const tk::Event& event);
    void crop_move(const tk::Event& event);
    void crop_end(const tk::Event& event);
    void rotate();
    void open_resize_dialog();
    // A zoom asked for, a zoom button's step and one wheel event, by DOC_ZOOM_RULES; nothing without a page.
    void set_zoom(double value);
    void zoom_step(tk::ZoomDirection direction);
    void zoom_wheel(int delta);
    void schedule_fit();
    // The view's redraws fail only on a DPI field without a number, after the page is drawn.
    util::Status fit();
    util::Status render();
    void pdf_to_image();
    void image_to_pdf();
    void export_document();
    void open_photo_signature();

    const DocumentSession& session() const { return m_session; }
    double zoom() const { return m_view.zoom(); }
    std::pair<int, int> origin() const { return m_origin; }
    bool crop_enabled() const { return m_crop_enabled; }
    const tk::Canvas& canvas() const { return m_canvas; }
    const tk::ZoomView& view() const { return m_view; }
    bool drop_registered() const { return m_drop_registered; }
    const tk::Combobox& page_combo() const { return m_page_combo; }
    std::string status() const { return status_var.get(); }
    tk::StringVar& output_var_ref() { return output_var; }
    tk::StringVar& target_size_ref() { return target_size_var; }
    tk::StringVar& target_unit_ref() { return target_unit_var; }
    tk::StringVar& dpi_ref() { return dpi_var; }

protected:
    tk::Toplevel win;

private:
    void center_window();
    static void center_child(const tk::Toplevel& child, imaging::Size size);
    void field_label(const tk::Widget& parent, const std::string& text, int col) const;
    // The window from the top: header (brand, tools, close), legal notice, fields, the view with its
    // bar, status bar.
    void build_ui();
    void build_header();
    void build_notice();
    void build_fields();
    void build_viewer();
    void build_status_bar();
    void register_drop(const tk::Widget& widget);
    util::Status refresh(const std::string& status);
    void update_size_fields();
    util::Status update_info();
    util::Result<int> read_dpi() const;
    void save_to(const std::string& target, OutputKind kind);
    DocumentSession::Runner busy_runner();

    DocumentSession m_session;
    std::pair<int, int> m_origin { 0, 0 };
    std::optional<std::pair<int, int>> m_drag_start;
    bool m_crop_enabled = false;
    bool m_waiting = false; // a document is being opened or a page drawn on a worker
    bool m_drop_registered = false; // the canvas takes dropped files
    tk::Timer m_fit_job;
    tk::Timer m_first_fit;

    tk::StringVar output_var { "JPG" };
    tk::StringVar page_var { "Page 1" };
    tk::StringVar width_var { "" };
    tk::StringVar height_var { "" };
    tk::BoolVar lock_var { true };
    int quality = 92;
    tk::StringVar dpi_var { "300" };
    tk::StringVar target_size_var { "" };
    tk::StringVar target_unit_var { "KB" };
    tk::StringVar status_var { "Ready • Open a PDF / JPG / PNG document" };
    tk::StringVar file_var { "No document loaded" };
    tk::StringVar page_count_var { "0 page(s)" };

    tk::Combobox m_page_combo;
    tk::Combobox m_output_combo;
    tk::Label m_zoom_label;
    tk::Label m_view_info;
    tk::Canvas m_canvas;
    tk::ZoomView m_view;
};

// What the main window opens: the resizer holding the main window's queue and refresh callback, which it
// never uses (nothing of the resizer goes to the print queue).
class DocumentResizeStudio : public DocResizeWorkspace {
public:
    DocumentResizeStudio(const tk::Widget& parent, kestrolane::PrintQueue* shared_print_queue = nullptr,
        std::function<void()> update_queue_callback = {});

    kestrolane::PrintQueue& shared_print_queue() { return *m_queue; }

private:
    kestrolane::PrintQueue m_own_queue;
    kestrolane::PrintQueue* m_queue;
    std::function<void()> m_update_queue_callback;
};

} // namespace doc_resize
