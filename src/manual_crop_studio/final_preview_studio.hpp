#pragma once
// "Kestrolane — Final Print Preview": the three crops side by side with their state, and the two
// ways out once front and back exist: "➕ Add to Multi Queue" and "🖨 Fast Single Print". It reads
// the crops from its workspace at every refresh and never changes them; the workspace decides what
// the two buttons and "✨ Adjust Photo Again" lead to.
#include "imaging/geometry.hpp"
#include "tk/photo.hpp"
#include "tk/toplevel.hpp"

#include <array>
#include <optional>
#include <string>

namespace manual_crop {

class ManualCropWorkspace;
class CropSession;

// The text of the status label: "FRONT: Ready\n\nBACK: Pending\n\nPHOTO: Ready".
std::string final_preview_status(const CropSession& session);

// What each crop is fitted into on a screen of this size: the window's size on it decides.
imaging::Size final_preview_panel_box(imaging::Size screen);

class FinalPreviewStudio {
public:
    // Opens the preview over `parent` (the workspace's window) with the input grab and returns at once.
    FinalPreviewStudio(const tk::Widget& parent, ManualCropWorkspace& workspace);
    const tk::Toplevel& window() const { return m_win; }

    // Re-reads the crops: each panel shows its crop fitted into 450 × 160 (less on a low screen) or
    // "Pending"; the two
    // output buttons are enabled only with both front and back.
    void refresh();
    // "✕ Close" and the close box: the workspace forgets this preview and the window goes.
    void safe_close();
    // "✨ Adjust Photo Again".
    void enhance_again();
    // "➕ Add to Multi Queue" and "🖨 Fast Single Print": nothing without front and back; else both
    // windows are hidden and the workspace hands the pair on. An unexpected failure brings both
    // windows back with an error box.
    void add_queue();
    void print_one();

    const tk::Button& queue_button() const { return m_queue_btn; }
    const tk::Button& print_button() const { return m_print_btn; }
    std::string info_text() const;
    const std::array<tk::Label, 3>& panels() const { return m_panels; }

private:
    enum class HandOff { Queue, Print };
    void build();
    tk::Label make_panel(const tk::Widget& parent, const char* title, const char* colour) const;
    void hand_off(HandOff kind);

    tk::Toplevel m_win;
    ManualCropWorkspace& m_ws;
    tk::Label m_info;
    tk::Button m_queue_btn, m_print_btn;
    std::array<tk::Label, 3> m_panels;
    std::array<std::optional<tk::Photo>, 3> m_images;
    imaging::Size m_box; // what each crop is fitted into on this screen
};

} // namespace manual_crop
