#pragma once
// "PRO Studio - Ultimate DSLR Fix": the modal window in which the operator improves a card's face
// photo with five sliders or a one-click preset, and "✅ APPLY TO CARD" hands the result back at
// exactly the size the card workspace gave.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "photo_enhancer/face_enhancement_chain.hpp"
#include "tk/photo.hpp"
#include "tk/toplevel.hpp"
#include "tk/variable.hpp"
#include "util/result.hpp"

#include <functional>
#include <optional>

namespace kestrolane {

// The window's top-left corner: centred on the screen by its fixed 420 x 680 size (tk::centred_position).
tk::ScreenPoint face_enhancer_position(int screen_width, int screen_height);

class FaceEnhancerStudio {
public:
    // Receives the enhanced photo, exactly original_target_size; a failure (the paste-back did not
    // happen) keeps the enhancer open and is shown to the operator.
    using ApplyCallback = std::function<util::Status(imaging::Image)>;

    // Builds and shows the window over `parent_root`, holding the input grab, renders the first
    // preview and returns at once; the window owns the object from then on. When the window cannot
    // be built or the first rendering fails, no window is left behind and the error comes back for
    // the caller's own message box.
    static util::Result<FaceEnhancerStudio*> open(const tk::Widget& parent_root, imaging::Image original_face,
        imaging::Size original_target_size, ApplyCallback apply_callback);

    // Use open(); public only for tk::open_window. Throws when the window cannot be built.
    FaceEnhancerStudio(const tk::Widget& parent_root, imaging::Image original_face, imaging::Size original_target_size,
        ApplyCallback apply_callback);

    const tk::Toplevel& window() const { return m_enhancer_win; }

    // "✨ 1-CLICK MAGIC FIX": the five sliders to the preset, then one rendering.
    void studio_magic_fix();
    // "✅ APPLY TO CARD": the last full-resolution result, resized with Lanczos to the target size,
    // through the callback; then the window closes.
    void apply_enhancement();
    // The close box (and Apply): drops the images and destroys the window; never calls back.
    void on_close();
    // Renders the chain from the original at the current slider values, keeps the result and shows
    // its preview. Every scale runs it on every change.
    util::Status update_face_preview();

    FaceSettings settings() const;
    const std::optional<imaging::Image>& current_enhanced_face() const { return m_current_enhanced_face; }
    // How many renderings have run, for the window's tests (the preset must cost one, not five).
    int rendering_count() const { return m_rendering_count; }

private:
    void build_controls();

    tk::Widget m_parent_root;
    imaging::Image m_original_face;
    imaging::Size m_original_target_size;
    ApplyCallback m_apply_callback;

    tk::Toplevel m_enhancer_win;
    tk::Label m_preview_label;
    tk::DoubleVar m_shadow_var { FACE_INITIAL_SETTINGS.shadow };
    tk::DoubleVar m_contrast_var { FACE_INITIAL_SETTINGS.contrast };
    tk::DoubleVar m_color_var { FACE_INITIAL_SETTINGS.color };
    tk::DoubleVar m_sharp_var { FACE_INITIAL_SETTINGS.sharp };
    tk::DoubleVar m_smooth_var { FACE_INITIAL_SETTINGS.smooth };

    std::optional<imaging::Image> m_current_enhanced_face;
    std::optional<tk::Photo> m_preview_tk;
    int m_rendering_count = 0;
};

} // namespace kestrolane
