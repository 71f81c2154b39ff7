#pragma once
// "🏥 ABHA Card": the ABHA card workspace. Takes a PDF without a password (page one the front, page
// two the back, or one page holding both) or an image file holding both sides; each side is trimmed
// of its white paper, previewed, photo-fixed at a fixed box, queued or printed as card type "abha".
//
// It shares the card services and the helpers of the other card workspaces, but not their
// PDF-and-password pipeline: its upload, its previews and its messages are its own.
#include "tk/lifetime.hpp"
#include "imaging/geometry.hpp"
#include "print_studio/card_pair.hpp"
#include "tk/canvas.hpp"
#include "tk/photo.hpp"
#include "tk/toplevel.hpp"
#include "util/module_init.hpp"
#include "workspaces/card_services.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrolane {

class AbhaWorkspace {
public:
    AbhaWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
        std::function<void()> ui_update_callback);
    // With the services given instead of the module's own (an absent sheet or enhancer, in tests).
    AbhaWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
        std::function<void()> ui_update_callback, CardServices services);
    AbhaWorkspace(const AbhaWorkspace&) = delete;
    AbhaWorkspace& operator=(const AbhaWorkspace&) = delete;
    // The workspace's own frame inside the workspace frame; the object lives as long as it.
    const tk::Frame& window() const { return m_frame; }

    // Document loading and previews.
    void smart_upload_and_process();
    util::Status load_pdf(const std::filesystem::path& filepath);
    util::Status load_image(const std::filesystem::path& filepath);
    void process_images(imaging::Image front, imaging::Image back);
    util::Result<imaging::Image> make_preview(const imaging::Image& img) const;
    void refresh_preview();

    // Photo fix, queue and print actions.
    std::optional<imaging::Box> get_passport_photo_box() const;
    std::optional<imaging::Image> get_passport_photo() const;
    void open_face_enhancer();
    void apply_enhanced_face(const imaging::Image& enhanced_face);
    void add_to_queue();
    void quick_print();
    void photo_print();

    // State, for the tests.
    const std::optional<std::filesystem::path>& uploaded_file() const { return m_uploaded_file; }
    const imaging::Image* original_front() const { return m_original ? &m_original->front : nullptr; }
    const imaging::Image* original_back() const { return m_original ? &m_original->back : nullptr; }
    const imaging::Image* img_front_raw() const { return m_working ? &m_working->front : nullptr; }
    const imaging::Image* img_back_raw() const { return m_working ? &m_working->back : nullptr; }
    const std::optional<imaging::Box>& face_crop_box() const { return m_face_crop_box; }
    const imaging::Image* extracted_face() const { return m_extracted_face ? &*m_extracted_face : nullptr; }
    const tk::Label& file_label() const { return m_file_label; }
    const tk::Canvas& front_canvas() const { return m_front_canvas; }
    const tk::Canvas& back_canvas() const { return m_back_canvas; }

private:
    void setup_responsive_layout();
    using SheetService = decltype(CardServices::a4_single);
    // The card handed to one of the single-card sheets, or the reason it cannot be.
    void hand_to_sheet(const SheetService& sheet, const char* failure_text);
    // The divided picture stored, or the warning that it holds only one side; fails only when the
    // picture cannot be divided for an error of the image library.
    util::Status store_divided(imaging::Image combined);

    tk::Frame m_frame;
    tk::Toplevel m_root;
    std::optional<std::filesystem::path> m_uploaded_file;
    // The sides as loaded, and the working sides the photo fix edits; each pair is replaced only as a
    // whole, so front and back always come from the same file.
    std::optional<CardPair> m_original;
    std::optional<CardPair> m_working;
    PrintQueue& m_shared_queue;
    std::function<void()> m_ui_update_callback;
    CardServices m_services;
    tk::Photo m_tk_f;
    tk::Photo m_tk_b;
    std::optional<imaging::Box> m_face_crop_box;
    std::optional<imaging::Image> m_extracted_face;
    // Counts the cards loaded, so that a photo fixed on one card is never pasted into the next.
    unsigned m_card_number = 0;

    tk::Label m_file_label;
    const int m_canvas_w = 360;
    const int m_canvas_h = 220;
    tk::Canvas m_front_canvas;
    tk::Canvas m_back_canvas;

    // Callbacks handed to windows that may outlive this workspace (enhancer, password dialog).
    tk::LifeToken m_life;
};

// The module's one-time load: binds the print sheets and the face enhancer.
util::ModuleInit& abha_module();
const CardServices& abha_module_services();

// Messages of the workspace.
inline constexpr const char* ABHA_NOTHING_LOADED_TEXT = "Please Upload ABHA file first!";
inline constexpr const char* ABHA_UNDIVIDED_TEXT = "Front and Back sides could not be detected separately.";
// After "ABHA Processing failed:", for a side that holds no ink once trimmed.
inline constexpr const char* ABHA_BLANK_SIDE_TEXT = "A side of the card is blank. The file may be damaged or not fully downloaded.";
// After "Unable to open Photo Enhancer:", for a photo box that holds no ink.
inline constexpr const char* ABHA_NO_PHOTO_TEXT = "No photo was found on the card. The file may be damaged or not fully downloaded.";

} // namespace kestrolane
