/*
 * Runs a modal window in which five sliders tune a face photo. Every slider movement, and the
 * magic-fix button, renders the untouched original again with the current slider values, keeps the
 * full-size result and shows a reduced copy in the preview label. Applying resizes the kept result
 * to the card's size and hands it to the callback; the window closes on success and stays open on
 * failure. The controls have to be built before the first rendering, which needs the label to draw
 * into.
 */
#include "photo_enhancer/face_enhancer_studio.hpp"

#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/look.hpp"
#include "tk/lifetime.hpp"

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace kestrolane {
namespace {

constexpr const char* WINDOW_TITLE = "PRO Studio - Ultimate DSLR Fix";
// Shared by the geometry string, the centring and face_enhancer_position, so that the three agree.
constexpr int WINDOW_WIDTH = 420, WINDOW_HEIGHT = 680;
// The window's look, by role.
constexpr const char* WINDOW_BG = "#1e1e1e";
constexpr const char* PREVIEW_BG = "#0f172a";
constexpr const char* TITLE_FG = "#38bdf8";
constexpr const char* PREVIEW_RING = "#334155";
constexpr const char* SLIDER_FG = "#cbd5e1";
constexpr const char* MAGIC_BG = "#f59e0b";
constexpr const char* APPLY_BG = "#10b981";
constexpr const char* FAMILY = "Segoe UI";
constexpr tk::Font TITLE_FONT { FAMILY, 14, "bold" };
constexpr tk::Font SLIDER_FONT { FAMILY, 9, "bold" };
constexpr tk::FlatButtonLook ACTION_BUTTON { .foreground = "white", .font = { FAMILY, 10, "bold" }, .pady = 6 };
// FACE_PREVIEW_BOX is 240 × 270, so the largest preview leaves about 10 pixels free on each side.
constexpr int PREVIEW_FRAME_WIDTH = 260, PREVIEW_FRAME_HEIGHT = 290;

// One line of the slider table. The variable is named by a pointer to member, which create_slider
// joins with this to reach the window's own variable.
struct SliderRow {
    const char* label_text;
    tk::DoubleVar FaceEnhancerStudio::*var;
    double from_val, to_val;
};

constexpr const char* APPLY_FAILED = "Could not apply the photo to the card:";

} // namespace

tk::ScreenPoint face_enhancer_position(int screen_width, int screen_height)
{
    return tk::centred_position(screen_width, screen_height, WINDOW_WIDTH, WINDOW_HEIGHT);
}

// The constructor reports failure by throwing; here that and a null window both become an error
// Result, so callers have one way to check.
util::Result<FaceEnhancerStudio*> FaceEnhancerStudio::open(const tk::Widget& parent_root, imaging::Image original_face,
    imaging::Size original_target_size, ApplyCallback apply_callback)
{
    try {
        auto* studio = tk::open_window<FaceEnhancerStudio>(parent_root, std::move(original_face), original_target_size,
            std::move(apply_callback));
        if (!studio)
            return util::Result<FaceEnhancerStudio*>::failure("The enhancer window was closed while it was being built.");
        return studio;
    } catch (const std::exception& error) {
        return util::Result<FaceEnhancerStudio*>::failure(error.what());
    }
}

FaceEnhancerStudio::FaceEnhancerStudio(const tk::Widget& parent_root, imaging::Image original_face,
    imaging::Size original_target_size, ApplyCallback apply_callback)
    : m_parent_root(parent_root)
    , m_original_face(std::move(original_face))
    , m_original_target_size(original_target_size)
    , m_apply_callback(std::move(apply_callback))
{
    m_enhancer_win = tk::Toplevel(m_parent_root);
    // Whatever fails from here on takes the window (and its grab) with it, so that the caller's
    // error box is not left under a modal window that nothing answers for.
    try {
        m_enhancer_win.title(WINDOW_TITLE);
        m_enhancer_win.geometry(std::to_string(WINDOW_WIDTH) + "x" + std::to_string(WINDOW_HEIGHT));
        m_enhancer_win.resizable(false, false);
        m_enhancer_win.configure({ { "-bg", WINDOW_BG } });
        // Lets Tk carry out pending geometry work before the window is placed.
        tk::update_idletasks();
        // Centred, but never above or left of the screen, where the title bar could not be reached.
        m_enhancer_win.centre_on_screen(WINDOW_WIDTH, WINDOW_HEIGHT);
        // From here the application's other windows get no input until this one is destroyed,
        // which is why each failure below has to end in destroy().
        m_enhancer_win.grab_set();
        // The title bar's close button takes the same path as a finished apply. The handler holds
        // this, so the object must live as long as the window can call it.
        m_enhancer_win.protocol("WM_DELETE_WINDOW", [this] { on_close(); });
        build_controls();
        // The first rendering fills the preview and the result that applying uses. Its error is
        // thrown so that it reaches the clean-up below like any other failure.
        if (auto first = update_face_preview(); !first)
            throw std::runtime_error(first.message());
    } catch (...) {
        // The window may already be gone, for instance closed by the user, and is destroyed only
        // if it still exists. The exception then goes on to open().
        if (m_enhancer_win.exists())
            m_enhancer_win.destroy();
        throw;
    }
}

void FaceEnhancerStudio::build_controls()
{
    tk::Label(m_enhancer_win, { { "-text", "✨ PRO Studio Magic Fix" }, { "-font", tk::font(TITLE_FONT) }, { "-bg", WINDOW_BG },
                                  { "-fg", TITLE_FG } })
        .pack({ { "-pady", tk::Word({ 10, 5 }) } });

    tk::Frame preview_frame(m_enhancer_win, { { "-width", PREVIEW_FRAME_WIDTH }, { "-height", PREVIEW_FRAME_HEIGHT }, { "-bg", PREVIEW_BG },
                                                { "-relief", "flat" }, { "-bd", 0 }, { "-highlightthickness", 1 },
                                                { "-highlightbackground", PREVIEW_RING }, { "-highlightcolor", PREVIEW_RING } });
    preview_frame.pack({ { "-pady", 5 } });
    // The frame keeps its fixed size: propagation is off, and place, unlike pack, never resizes
    // the parent.
    preview_frame.pack_propagate(false);
    m_preview_label = tk::Label(preview_frame, { { "-bg", PREVIEW_BG } });
    // Centred by its own middle, so a portrait or landscape photo sits evenly in the frame.
    m_preview_label.place({ { "-relx", 0.5 }, { "-rely", 0.5 }, { "-anchor", "center" } });

    tk::Frame slider_frame(m_enhancer_win, { { "-bg", WINDOW_BG } });
    slider_frame.pack({ { "-pady", 5 }, { "-fill", "x" }, { "-padx", 25 } });
    // The style is the application's: every themed scale keeps this background from now on.
    tk::call({ "ttk::style", "configure", "TScale", "-background", WINDOW_BG });

    // The ranges are in the chain's units. Face light is a gamma: 2.5 lifts level 64 to 146, and
    // values below 1 darken. Sharpness 3.0 is a 300 per cent mask, and smoothing 1.0 is a blur of
    // radius 2 at full weight.
    const SliderRow rows[] = {
        { "Face Light (Shadows)", &FaceEnhancerStudio::m_shadow_var, 0.5, 2.5 },
        { "Deep Contrast", &FaceEnhancerStudio::m_contrast_var, 0.5, 2.0 },
        { "Color Pop", &FaceEnhancerStudio::m_color_var, 0.5, 2.0 },
        { "DSLR Sharpness", &FaceEnhancerStudio::m_sharp_var, 0.0, 3.0 },
        { "Skin Smooth", &FaceEnhancerStudio::m_smooth_var, 0.0, 1.0 },
    };
    // The scale writes the bound variable before it runs its command, so the rendering reads the
    // new position through settings(). The returned status is dropped: an error while dragging
    // opens no box.
    auto create_slider = [this](const tk::Widget& parent, int row, const SliderRow& slider) {
        tk::Label(parent, { { "-text", slider.label_text }, { "-bg", WINDOW_BG }, { "-fg", SLIDER_FG }, { "-font", tk::font(SLIDER_FONT) } })
            .grid({ { "-row", row }, { "-column", 0 }, { "-sticky", "w" }, { "-pady", 3 } });
        // No step: the scale yields any value in its range, and each change renders at once.
        tk::Scale(parent, { { "-from", slider.from_val }, { "-to", slider.to_val }, { "-orient", "horizontal" }, { "-length", 220 },
                              { "-variable", (this->*slider.var).name() }, { "-command", [this] { (void)update_face_preview(); } } },
            true)
            .grid({ { "-row", row }, { "-column", 1 }, { "-padx", 10 }, { "-pady", 3 } });
    };
    // The bound must match the number of entries in rows; a new slider also needs a variable and a
    // place in settings().
    for (int row = 0; row < 5; ++row)
        create_slider(slider_frame, row, rows[row]);

    tk::Frame btn_frame(m_enhancer_win, { { "-bg", WINDOW_BG } });
    btn_frame.pack({ { "-pady", 12 } });
    tk::flat_button(btn_frame, "✨ 1-CLICK MAGIC FIX", MAGIC_BG, ACTION_BUTTON.of_width(18).with_foreground(PREVIEW_BG), [this] { studio_magic_fix(); })
        .grid({ { "-row", 0 }, { "-column", 0 }, { "-padx", 5 } });
    tk::flat_button(btn_frame, "✅ APPLY TO CARD", APPLY_BG, ACTION_BUTTON.of_width(16), [this] { apply_enhancement(); })
        .grid({ { "-row", 0 }, { "-column", 1 }, { "-padx", 5 } });
}

FaceSettings FaceEnhancerStudio::settings() const
{
    return { .shadow = m_shadow_var.get(), .contrast = m_contrast_var.get(), .color = m_color_var.get(), .sharp = m_sharp_var.get(),
        .smooth = m_smooth_var.get() };
}

// Renders from m_original_face each time, never from the last result, so effects do not add up.
// The counter goes up before the attempt and therefore includes failed ones.
util::Status FaceEnhancerStudio::update_face_preview()
{
    ++m_rendering_count;
    auto enhanced = enhance_face(m_original_face, settings());
    if (!enhanced)
        return enhanced.error(); // the last result and its preview stay
    // Applying uses this full-size image, not the preview, so it is kept before the reduced copy
    // is made.
    m_current_enhanced_face = std::move(enhanced).value();
    auto preview = face_preview(*m_current_enhanced_face);
    if (!preview)
        return preview.error();
    // Replacing the pixels of the one photo updates the label in place.
    if (!m_preview_tk) {
        // The label refers to the photo by name, so it is configured once, and the photo must stay
        // alive while the label shows it.
        m_preview_tk.emplace(*preview);
        m_preview_label.configure({ { "-image", m_preview_tk->name() } });
    } else {
        // The chain keeps the photo's size, so each later preview has the dimensions of the first.
        m_preview_tk->put(*preview);
    }
    return {};
}

// All five values lie inside their sliders' ranges. Sharpness 2.0 gives a 200 per cent mask;
// smoothing 0.15 gives a blur of radius 0.3 blended in at 15 per cent.
void FaceEnhancerStudio::studio_magic_fix()
{
    // Setting the variables moves the sliders without running their commands: one rendering.
    m_shadow_var.set(FACE_MAGIC_FIX_SETTINGS.shadow);
    m_contrast_var.set(FACE_MAGIC_FIX_SETTINGS.contrast);
    m_color_var.set(FACE_MAGIC_FIX_SETTINGS.color);
    m_sharp_var.set(FACE_MAGIC_FIX_SETTINGS.sharp);
    m_smooth_var.set(FACE_MAGIC_FIX_SETTINGS.smooth);
    (void)update_face_preview();
}

void FaceEnhancerStudio::apply_enhancement()
{
    if (m_current_enhanced_face) {
        // Gathers a resize error, the callback's own status and an exception it throws into one
        // status, so that the window is dealt with in one place below.
        util::Status applied = [&]() -> util::Status {
            auto resized = imaging::resize(*m_current_enhanced_face, m_original_target_size.width, m_original_target_size.height,
                imaging::Resample::Lanczos);
            if (!resized)
                return resized.error();
            try {
                // The resized image is moved to the callback; the full-size result stays here for
                // another try.
                return m_apply_callback(std::move(resized).value());
            } catch (const std::exception& error) {
                return util::Status::failure(error.what());
            }
        }();
        // Checked before the error box, which needs the window as its parent. The check reads a
        // member, so this object must outlive the callback.
        if (!m_enhancer_win.exists())
            return; // the callback's owner took the window down with it
        if (!applied) {
            // The card was not changed: say so and stay open, so that the work is not lost and the
            // operator can try again or close.
            tk::dialogs().show_error("Error", std::string(APPLY_FAILED) + "\n" + applied.message(), m_enhancer_win);
            return;
        }
    }
    on_close();
}

// Reached from the close button and after applying. Each step tolerates being repeated. The images
// are let go first and destroy() comes last, so nothing here touches a member once the window is
// gone.
void FaceEnhancerStudio::on_close()
{
    m_current_enhanced_face.reset();
    m_original_face = imaging::Image();
    m_preview_tk.reset();
    if (m_enhancer_win.exists())
        m_enhancer_win.destroy();
}

} // namespace kestrolane
