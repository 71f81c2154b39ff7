#pragma once
// "📷 Passport Photo": one photo, touched up (automatic enhancement, brightness, contrast), cut to
// the passport size with a thin black frame and laid out at 300 dpi on 4x6 inch paper or an A4
// sheet, in a fixed layout or a custom size in centimetres. The sheet is printed on the configured
// printer, saved as a PDF when that printer's name holds "PDF", or printed through the shell.
// It never touches the print queue: its sheet does not hold cards.
#include "imaging/image.hpp"
#include "print_studio/card_pair.hpp"
#include "print_studio/temp_print_files.hpp"
#include "tk/canvas.hpp"
#include "tk/photo.hpp"
#include "tk/toplevel.hpp"
#include "tk/variable.hpp"
#include "util/module_init.hpp"

#include <chrono>
#include <functional>
#include <optional>

namespace kestrolane {

// Where a sheet goes when it is not saved as a PDF: a print job on the configured printer, or a
// private temporary PDF printed by the shell and shredded after `shred_delay`. Unless the choice
// is fixed here (tests do), the print system is asked at each print: a server that was away for a
// moment must not send every later sheet to the shell's default printer.
struct PassportOutput {
    std::optional<bool> printer_support;
    std::chrono::milliseconds shred_delay = SHRED_DELAY;
};

inline constexpr const char* PASSPORT_PRINT_TEXT = "🖨️ PRINT SHEET";
inline constexpr const char* PASSPORT_SPOOLING_TEXT = "SPOOLING TO PRINTER...";
inline constexpr const char* PASSPORT_DOCUMENT_NAME = "Kestrolane Passport";
inline constexpr const char* ENHANCE_OFF_TEXT = "✨ Auto AI Enhance";
inline constexpr const char* ENHANCE_ON_TEXT = "✨ AI Enhanced (ON)";
inline constexpr const char* ENHANCE_OFF_BG = "#8b5cf6";
inline constexpr const char* ENHANCE_ON_BG = "#d946ef";

class PassportWorkspace {
public:
    // Builds the workspace in `parent_frame`. The queue and its refresh are taken and not kept.
    PassportWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& main_root, PrintQueue& print_queue,
        std::function<void()> queue_update_ui);
    // With the output given instead of the module's own (the shell path and a short shred, in tests).
    PassportWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& main_root, PrintQueue& print_queue,
        std::function<void()> queue_update_ui, PassportOutput output);
    PassportWorkspace(const PassportWorkspace&) = delete;
    PassportWorkspace& operator=(const PassportWorkspace&) = delete;
    // The workspace's own frame inside the workspace frame; the object lives as long as it.
    const tk::Frame& window() const { return m_frame; }

    // Controls.
    void load_image();
    void toggle_ai_enhance();
    void on_layout_change();

    // One framed passport photo of target_w_px × target_h_px (plus the frame) from the loaded photo
    // with the current enhancement settings.
    util::Result<imaging::Image> process_single_passport(int target_w_px, int target_h_px, bool add_border = true) const;
    // Composes the whole 300-dpi sheet anew and shows its preview; does nothing without a photo.
    util::Status generate_preview();

    void execute_secure_print();

    // State, for the tests.
    const imaging::Image* original_image() const { return m_original_image ? &*m_original_image : nullptr; }
    const imaging::Image* final_sheet_img() const { return m_final_sheet_img ? &*m_final_sheet_img : nullptr; }
    bool ai_enhanced() const { return m_ai_enhanced; }
    double brightness() const { return m_bright_var.get(); }
    double contrast() const { return m_contrast_var.get(); }
    std::string layout_text() const { return m_layout_var.get(); }
    const tk::Button& enhance_btn() const { return m_enhance_btn; }
    const tk::Button& print_btn() const { return m_print_btn; }
    const tk::Frame& left_panel() const { return m_left_panel; }
    const tk::Frame& custom_frame() const { return m_custom_frame; }
    const tk::Combobox& layout_cb() const { return m_layout_cb; }
    const tk::Combobox& custom_paper() const { return m_custom_paper; }
    const tk::Entry& custom_w() const { return m_custom_w; }
    const tk::Entry& custom_h() const { return m_custom_h; }
    const tk::Canvas& canvas() const { return m_canvas; }
    const tk::Photo& tk_preview() const { return m_tk_preview; }

private:
    void setup_ui();
    void draw_preview(const imaging::Image& sheet);
    util::Status print_sheet(const std::string& printer_name, const imaging::Image& sheet) const;
    util::Status print_through_shell(const imaging::Image& sheet) const;

    tk::Frame m_parent;
    tk::Toplevel m_root;
    PassportOutput m_output;
    tk::Frame m_frame;

    std::optional<imaging::Image> m_original_image;
    std::optional<imaging::Image> m_final_sheet_img;
    bool m_ai_enhanced = false;

    tk::DoubleVar m_bright_var { 1.0 };
    tk::DoubleVar m_contrast_var { 1.0 };
    tk::StringVar m_layout_var;

    tk::Frame m_left_panel;
    tk::Button m_enhance_btn;
    tk::Combobox m_layout_cb;
    tk::Frame m_custom_frame;
    tk::Combobox m_custom_paper;
    tk::Entry m_custom_w;
    tk::Entry m_custom_h;
    tk::Button m_print_btn;
    tk::Canvas m_canvas;
    tk::Photo m_tk_preview;
};

// What the module's load does: shreds the passport sheet's print files left over from earlier
// runs; fails when the temporary folder cannot be listed.
util::Status clean_up_passport_leftovers();
// The module's one-time load: clean_up_passport_leftovers, kept once it succeeded. A failed load
// is tried again at the next use.
util::ModuleInit& passport_module();
// Whether print jobs are possible now: the print system is asked at each call.
bool PASSPORT_PRINTER_SUPPORT();
// The output the module's workspaces use.
PassportOutput passport_module_output();

} // namespace kestrolane
