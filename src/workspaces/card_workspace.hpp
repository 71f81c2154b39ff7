#pragma once
// The card workspace that the Aadhaar-family tools share: a title bar, a column of five actions with
// the file label, and previews of the card's front above its back. A PDF is opened (asking for its
// password in "🔒 Security Check" when it is protected), page one is rendered, the two sides are cut
// at fixed fractions of the page, and the card is then photo-fixed, queued or printed.
//
// What tells one workspace from another is its table, CardWorkspaceSpec; the pipeline is written once.
#include "tk/lifetime.hpp"
#include "pdf/document.hpp"
#include "print_studio/card_pair.hpp"
#include "tk/canvas.hpp"
#include "tk/photo.hpp"
#include "tk/toplevel.hpp"
#include "workspaces/card_extraction.hpp"
#include "workspaces/card_services.hpp"
#include "workspaces/security_check_dialog.hpp"
#include "workspaces/workspace_look.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrolane {

class SecurityCheckDialog;

// Sharpness, then contrast, applied to each side after it is cut.
struct TextSharpening {
    double sharpness = 1.0;
    double contrast = 1.0;
};

// The numbers and texts of the window's layout; the defaults are the Aadhaar workspaces'.
struct CardLayout {
    int bar_height = 30;
    int bar_pady_top = 2;
    int frame_padx = 5; // title bar and content frame, each side
    int content_pady = 2;
    int title_font = 12;
    int column_width = 220;
    bool column_width_fixed = true; // else the widest button decides
    int column_gap = 5;
    int button_padx = 10;
    int button_ipady = 6;
    int upload_font = 10;
    int upload_pady_top = 10;
    int upload_pady_bottom = 2;
    int file_label_font = 8;
    int file_label_pady_bottom = 5;
    int action_font = 9;
    int photo_fix_pady = 4;
    int action_pady = 4;
    bool every_button_keyed = true; // hand cursor and Return on every button, else on the photo fix only
    bool photo_fix_return_key = true; // Return on the photo fix, whatever every_button_keyed says
    const char* queue_text = "➕ Add to Print Queue";
    const char* preview_bg = workspace_look::WINDOW;
    const char* front_caption = "Front HD Preview";
    const char* back_caption = "Back HD Preview";
    int caption_font = 10;
    int front_caption_pady_top = 2;
    int back_caption_pady_top = 5;
    int caption_pady_bottom = 0;
    const char* canvas_bg = workspace_look::PANEL;
    int canvas_ring = 2; // highlight thickness, in workspace_look::CANVAS_RING
    int canvas_pady_top = 2;
    int canvas_pady_bottom = 2;
};

// Each side cut out of the page is narrowed to its ink: grey levels up to `ink_at_most` are ink.
struct InkTightening {
    int ink_at_most = 240;
    int inset = 2;
};

enum class PreviewStyle {
    Stretched,        // the side stretched over the canvas
    RoundedStretched, // its corners rounded in the canvas colour, then stretched
    Letterboxed,      // shrunk with its proportions inside a border of the canvas colour, centred
};

// The photo fix's messages and its handling of the enhancer's photo; the defaults are the Aadhaar
// workspaces'.
struct PhotoFixRule {
    const char* missing_title = "Error";
    const char* missing_text = "photo_enhancer module is missing in the folder!";
    const char* failure_title = "Error";
    const char* failure_text = "Could not launch Enhancer:";
    // When given, a photo of another size is resized to the box, the box serves one application
    // only, and a failure to apply is reported under "Enhancement Error" with this text. Otherwise a
    // photo of another size changes nothing.
    const char* apply_failure_text = nullptr;
};

// A workspace that holds one card at a time, start to finish: its three output buttons work only while
// it holds a card, choosing a file clears the card shown before, a failed extraction says so in the
// file label, and queueing the card empties the workspace for the next citizen.
struct OneCardAtATime {
    const char* upload_dialog_title;
    const char* chosen_file_fg;   // the file label's colour once a file is chosen
    const char* failure_title;    // the extraction's error box
    const char* failure_text;     // directly followed by the error's own text
    const char* failure_label;    // the file label after a failed extraction
    const char* failure_label_fg;
    const char* no_pages_text;    // the error's text for a document without pages
    const char* queue_nothing_loaded_text;
    std::string queue_full_text;
    const char* queued_title;
    const char* queued_text;
};

struct CardWorkspaceSpec {
    // The texts and the colour that differ between the workspaces' layouts.
    const char* title;
    const char* title_fg;
    const char* upload_text;
    const char* quick_print_text;
    imaging::Size canvas_size { 350, 220 };

    // From page one to the two sides.
    double render_scale;
    FractionBox front_box;
    FractionBox back_box;
    std::optional<TextSharpening> sharpening;
    const char* extraction_failure_text; // followed by a line break and the error

    // Photo fix and hand-off.
    PhotoSearch photo;
    bool report_enhancer_failure; // "Could not launch Enhancer:" for errors other than a missing enhancer
    const char* card_type;

    // What the ID card workspaces do otherwise; the defaults keep the Aadhaar workspaces as they are.
    CardLayout layout = {};
    SecurityCheckStyle password = {};
    std::optional<InkTightening> tightening = std::nullopt;
    bool rounded_corners = false; // each side gets the rounded corners of a PVC card on white
    PreviewStyle preview = PreviewStyle::Stretched;
    // The photo box at these fractions of the front, not narrowed to the photo's ink.
    std::optional<FractionBox> fixed_photo_box = std::nullopt;
    PhotoFixRule photo_fix = {};
    // The two sides taken from the open document, instead of page one cut at front_box and back_box.
    util::Result<CardPair> (*take_sides)(pdf::Document& doc, double render_scale) = nullptr;
    std::optional<OneCardAtATime> one_card = std::nullopt;
    // A document without pages is told as a failed extraction (extraction_failure_text), as the
    // PAN and Voter ID tools tell it, rather than as a document that cannot be opened.
    bool empty_document_fails_extraction = false;
};

class CardWorkspace {
public:
    // Builds the layout in `parent_frame`; opens nothing, touches neither the queue nor the callback.
    CardWorkspace(const CardWorkspaceSpec& spec, const tk::Frame& parent_frame, const tk::Toplevel& root_window,
        PrintQueue& shared_queue, std::function<void()> ui_update_callback, CardServices services);
    virtual ~CardWorkspace();
    CardWorkspace(const CardWorkspace&) = delete;
    CardWorkspace& operator=(const CardWorkspace&) = delete;
    // The workspace's own frame inside the workspace frame; the object lives as long as it.
    const tk::Frame& window() const { return m_frame; }

    // Document loading.
    void smart_upload_and_process();
    // The dialog tries each password on `locked`, the document as it was opened when the file was chosen.
    void open_professional_password_dialog(std::shared_ptr<pdf::Document> locked, const std::filesystem::path& file);
    void verify_and_process(SecurityCheckDialog& dialog, std::shared_ptr<pdf::Document> locked, const std::filesystem::path& file,
        const std::string& password);
    // Takes the document over and closes it on every path.
    void extract_and_preview(pdf::Document doc, const std::filesystem::path& file);
    // Draws the card held on the two canvases; a failure leaves them with what was drawn so far.
    util::Status refresh_preview();
    // The bounds its documents are opened with (time, pixels, memory); the renderer's defaults until set.
    void set_document_limits(const pdf::Limits& limits) { m_document_limits = limits; }

    // Photo fix, queue and print actions.
    void open_face_enhancer();
    void apply_enhanced_face(imaging::Image enhanced_face);
    void add_to_queue();
    void quick_print();
    void photo_print();

    // State, for the tests and for the workspaces built on this one.
    const CardWorkspaceSpec& spec() const { return m_spec; }
    const std::optional<std::filesystem::path>& uploaded_file() const { return m_uploaded_file; }
    const imaging::Image* img_front_raw() const { return m_card ? &m_card->front : nullptr; }
    const imaging::Image* img_back_raw() const { return m_card ? &m_card->back : nullptr; }
    const std::optional<imaging::Box>& face_crop_box() const { return m_face_crop_box; }
    const imaging::Image* extracted_face() const { return m_extracted_face ? &*m_extracted_face : nullptr; }
    const tk::Label& file_label() const { return m_file_label; }
    const tk::Canvas& front_canvas() const { return m_front_canvas; }
    const tk::Canvas& back_canvas() const { return m_back_canvas; }
    const tk::Toplevel& pwd_win() const { return m_pwd_win; }

private:
    void setup_responsive_layout();
    // Drops the card and its previews; a one-card workspace also disables its output buttons.
    void reset_state();
    void set_outputs_enabled(bool enabled);
    // A document that opens to no card: how the workspace says so depends on its table.
    void report_open_failure(const util::Error& error);
    void report_one_card_failure(const std::string& failure);
    // The cut sides tightened to their ink and rounded, as the table asks; a side too small to be a
    // card is refused.
    util::Result<CardPair> finish_sides(CardPair sides) const;

    const CardWorkspaceSpec& m_spec;
    tk::Frame m_frame;
    tk::Toplevel m_root;
    PrintQueue& m_shared_queue;
    std::function<void()> m_ui_update_callback;
    CardServices m_services;
    pdf::Limits m_document_limits;

    std::optional<std::filesystem::path> m_uploaded_file;
    // Both sides or neither: a card is replaced only as a whole, so the front and the back always
    // come from the same document.
    std::optional<CardPair> m_card;
    // Counts the cards shown, so that a photo fixed on one card is never pasted into the next.
    unsigned m_card_number = 0;

    tk::Label m_file_label;
    std::vector<tk::Button> m_output_buttons; // queue, quick print and 4x6 print
    tk::Canvas m_front_canvas;
    tk::Canvas m_back_canvas;
    tk::Photo m_tk_f;
    tk::Photo m_tk_b;
    tk::Toplevel m_pwd_win;

    std::optional<imaging::Box> m_face_crop_box;
    std::optional<imaging::Image> m_extracted_face;

    // Callbacks handed to windows that may outlive this workspace (enhancer, password dialog).
    tk::LifeToken m_life;
};

// Messages of the workspaces.
inline constexpr const char* NOTHING_LOADED_TEXT = "Please Upload PDF first!";
inline constexpr const char* QUEUE_NOTHING_LOADED_TEXT = "Upload PDF first!";
inline constexpr const char* ENHANCER_MISSING_TEXT = "photo_enhancer module is missing in the folder!";
inline constexpr const char* PRINT_STUDIO_MISSING_TEXT = "Print Studio module is not loaded.";
inline constexpr const char* OPEN_FAILURE_TEXT = "Failed to open document:";
// After the photo fix's failure text, for a photo box that holds no ink.
inline constexpr const char* NO_PHOTO_TEXT = "No photo was found on the card. The file may be damaged or not fully downloaded.";

} // namespace kestrolane
