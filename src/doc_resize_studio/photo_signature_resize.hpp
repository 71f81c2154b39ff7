#pragma once
// The photo and signature resizer: a modal window over the document resizer in which the operator
// opens one photo or signature, places a crop box of the output's proportions on it, states the output
// in pixels, millimetres or centimetres at a DPI (or picks a passport / signature preset), and saves
// the boxed region resampled to exactly that size as JPEG or PNG with the DPI, under a target file
// size. The image, the box and the save live in a PhotoSignatureSession; this class shows them.
#include "doc_resize_studio/photo_signature_session.hpp"
#include "tk/canvas.hpp"
#include "tk/look.hpp"
#include "tk/toplevel.hpp"
#include "tk/variable.hpp"
#include "tk/widget.hpp"
#include "tk/zoom_view.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace doc_resize {

// The window's size on a screen: 1030 × 720, on a smaller screen the screen less 30 × 60
// (tk::fit_to_screen); it is centred on the screen at that size.
inline constexpr imaging::Size PHOTO_SIGNATURE_WINDOW_SIZE { 1030, 720 };
imaging::Size photo_signature_window_size(imaging::Size screen);

class PhotoSignatureResize {
public:
    // Builds the modal window over `parent` and returns; the window owns itself (tk::open_window).
    explicit PhotoSignatureResize(const tk::Widget& parent);
    PhotoSignatureResize(const PhotoSignatureResize&) = delete;
    PhotoSignatureResize& operator=(const PhotoSignatureResize&) = delete;

    const tk::Toplevel& window() const { return win; }
    // Destroys the window; nothing is asked or saved. Closing twice does nothing.
    void close();

    // The header's tools.
    void open_image();
    // The one way an image comes in: the open dialog, and a file dropped on the canvas.
    void load_image(const std::string& path);
    void activate_crop();
    void reset_crop();
    void resize_and_save();

    // Units, presets and the type.
    void set_unit(const std::string& unit);
    void apply_preset();
    void type_changed();

    // The view and the mouse on it.
    // A zoom asked for and one wheel event, by PHOTO_ZOOM_RULES; nothing without an image.
    void set_zoom(double zoom);
    void zoom_wheel(int delta);
    void fit();
    void render();
    void canvas_press(const tk::Event& event);
    void canvas_drag(const tk::Event& event);
    void canvas_release(const tk::Event& event);

    const PhotoSignatureSession& session() const { return m_session; }
    double zoom() const { return m_view.zoom(); }
    tk::ViewOrigin origin() const { return m_origin; }
    const tk::Canvas& canvas() const { return m_canvas; }
    const tk::ZoomView& view() const { return m_view; }
    std::string status() const { return status_var.get(); }
    std::string info() const { return info_var.get(); }
    const tk::Combobox& preset_combo() const { return m_preset_combo; }
    bool drop_registered() const { return m_drop_registered; }

private:
    void center_window();
    void label_entry(const tk::Widget& parent, const std::string& label, const tk::StringVar& variable, int width, int col) const;
    tk::Label caption(const tk::Widget& parent, const std::string& text, const tk::Font& font) const;
    // The window from the top: header (brand, tools, close), notice, the image's canvas, drop hint,
    // settings (units, preset and type; values; the info line), status bar.
    void build_ui();
    void build_header();
    void build_notice();
    tk::Frame build_drop_hint();
    tk::Frame build_settings();
    void build_unit_row(const tk::Frame& settings);
    void build_value_row(const tk::Frame& settings);
    void build_canvas(const tk::Frame& preview_panel);
    void register_drop(const tk::Widget& widget);
    void draw_crop_overlay(const tk::ViewGeometry& geometry) const;
    void update_info();
    void update_preview_from_fields();
    SizeFields size_fields() const;
    SaveFields save_fields() const;

    tk::Toplevel win;
    PhotoSignatureSession m_session;
    tk::ViewOrigin m_origin;
    bool m_drop_registered = false; // the canvas takes dropped files

    tk::StringVar unit_var { "Pixels" };
    tk::StringVar type_var { "Photo" };
    tk::StringVar preset_var { "Custom" };
    tk::StringVar dpi_var { "300" };
    tk::StringVar width_var { "600" };
    tk::StringVar height_var { "600" };
    tk::BoolVar keep_ratio_var { true };
    tk::BoolVar exact_ratio_var { true };
    tk::StringVar target_var { "100" };
    tk::StringVar target_unit_var { "KB" };
    tk::StringVar output_var { "JPG" };
    tk::StringVar info_var { "Open an image to begin." };
    tk::StringVar status_var { "Ready • Drag & drop an image here or use OPEN IMAGE" };

    tk::Canvas m_canvas;
    tk::ZoomView m_view;
    std::vector<std::pair<std::string, tk::Button>> m_unit_buttons;
    tk::Combobox m_preset_combo;
};

using PhotoSignatureResizeStudio = PhotoSignatureResize;

} // namespace doc_resize
