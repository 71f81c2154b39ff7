/*
 * Shows the front, back and photo crops in a window over the crop workspace and passes the
 * operator's choice back to that workspace. The constructor sizes the window, works out the box
 * the crops are fitted into, builds the widgets and fills them with refresh(), which also sets the
 * state of the two output buttons. Both output buttons go through hand_off(), which hides the two
 * windows and lets the workspace queue or print. Closing goes through safe_close(), so that the
 * workspace drops its pointer before the window is destroyed.
 */
#include "manual_crop_studio/final_preview_studio.hpp"

#include "imaging/geometry.hpp"
#include "manual_crop_studio/crop_geometry.hpp"
#include "manual_crop_studio/crop_palette.hpp"
#include "manual_crop_studio/manual_crop_workspace.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "util/exception_text.hpp"

namespace manual_crop {
namespace {

constexpr imaging::Size FINAL_PREVIEW_WINDOW { 1080, 720 };

// The enum value is the index into m_panels and m_images, so it has to stay within 0 to 2.
std::size_t slot(CropMode mode) { return static_cast<std::size_t>(mode); }

const char* state_word(const imaging::Image* crop) { return crop ? "Ready" : "Pending"; }

} // namespace

std::string final_preview_status(const CropSession& session)
{
    return std::string("FRONT: ") + state_word(session.crop(CropMode::Front)) + "\n\nBACK: " + state_word(session.crop(CropMode::Back))
        + "\n\nPHOTO: " + state_word(session.crop(CropMode::Photo));
}

imaging::Size final_preview_panel_box(imaging::Size screen)
{
    // The workspace calls this with the same screen size when it opens the enhancer, so a view
    // fitted there has the very box refresh() asks for later.
    return final_preview_box(window_size_on_screen(FINAL_PREVIEW_WINDOW, screen).height);
}

FinalPreviewStudio::FinalPreviewStudio(const tk::Widget& parent, ManualCropWorkspace& workspace)
    : m_win(parent, { { "-bg", BG } })
    , m_ws(workspace)
{
    m_win.title("Kestrolane — Final Print Preview");
    const imaging::Size screen { m_win.screen_width(), m_win.screen_height() };
    const imaging::Size size = window_size_on_screen(FINAL_PREVIEW_WINDOW, screen);
    m_win.geometry(std::to_string(size.width) + "x" + std::to_string(size.height));
    // The minimum is capped by the real size: a window opened at 1080 × 600 gets a minimum of 900
    // × 600, where a fixed 620 would push it taller than intended.
    m_win.minsize(std::min(900, size.width), std::min(620, size.height));
    // refresh() reads m_box, so it is set before the first call at the end of the constructor.
    m_box = final_preview_panel_box(screen);
    m_win.transient(parent);
    m_win.grab_set();
    m_win.protocol("WM_DELETE_WINDOW", [this] { safe_close(); });
    // build() creates the labels and buttons that refresh() then configures; the order cannot be
    // swapped.
    build();
    refresh();
}

// Returns the inner label, the one part that changes later: refresh() switches it between the word
// "Pending" and a picture.
tk::Label FinalPreviewStudio::make_panel(const tk::Widget& parent, const char* title, const char* colour) const
{
    tk::Frame frame(parent, { { "-bg", BAR }, { "-bd", 1 }, { "-relief", "solid" } });
    frame.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-pady", 4 } });
    tk::Label(frame, { { "-text", title }, { "-bg", colour }, { "-fg", WHITE }, { "-font", tk::font(BUTTON_FONT) } }).pack({ { "-fill", "x" } });
    tk::Label view(frame, { { "-text", "Pending" }, { "-bg", PREVIEW }, { "-fg", MUTED } });
    view.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 8 }, { "-pady", 8 } });
    return view;
}

void FinalPreviewStudio::build()
{
    tk::Frame header(m_win, { { "-bg", PANEL }, { "-height", 62 } });
    header.pack({ { "-fill", "x" } });
    // Keeps the header at its 62 pixels; otherwise pack would shrink it to the height of its
    // label.
    header.pack_propagate(false);
    tk::Label(header, { { "-text", "✓ FINAL PRINT PREVIEW" }, { "-fg", SKY }, { "-bg", PANEL }, { "-font", tk::font(PREVIEW_TITLE_FONT) } })
        .pack({ { "-side", "left" }, { "-padx", 20 } });
    tk::Frame main_area(m_win, { { "-bg", BG } });
    main_area.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 12 }, { "-pady", 12 } });
    tk::Frame left(main_area, { { "-bg", PANEL }, { "-width", 245 } });
    left.pack({ { "-side", "left" }, { "-fill", "y" }, { "-padx", tk::Word { 0, 12 } } });
    left.pack_propagate(false);
    m_info = tk::Label(left, { { "-bg", PANEL }, { "-fg", WHITE }, { "-justify", "left" }, { "-font", tk::font(TEXT_FONT) }, { "-wraplength", 215 },
                                 { "-anchor", "w" } });
    m_info.pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", tk::Word { 18, 12 } } });
    tk::flat_button(left, "✨ Adjust Photo Again", ORANGE, PREVIEW_BUTTON.with_foreground(DARK_TEXT), [this] { enhance_again(); })
        .pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", 5 } });
    // This button and the print button are kept as members because refresh() enables and disables
    // them; the other two stay usable in every state.
    m_queue_btn = tk::flat_button(left, "➕ Add to Multi Queue", BLUE, PREVIEW_BUTTON, [this] { add_queue(); });
    m_queue_btn.pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", 5 } });
    m_print_btn = tk::flat_button(left, "🖨 Fast Single Print", GREEN, PREVIEW_BUTTON, [this] { print_one(); });
    m_print_btn.pack({ { "-fill", "x" }, { "-padx", 14 }, { "-pady", 5 } });
    tk::flat_button(left, "✕ Close", SLATE, PREVIEW_CLOSE_BUTTON, [this] { safe_close(); })
        .pack({ { "-side", "bottom" }, { "-fill", "x" }, { "-padx", 14 }, { "-pady", 16 } });

    tk::Frame area(main_area, { { "-bg", PREVIEW } });
    area.pack({ { "-side", "left" }, { "-fill", "both" }, { "-expand", 1 } });
    tk::Frame grid(area, { { "-bg", PREVIEW } });
    grid.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 12 }, { "-pady", 12 } });
    // Pack's default side is the top, so the panels stack in this order and share the spare
    // height.
    m_panels[slot(CropMode::Front)] = make_panel(grid, "FRONT SIDE", BLUE);
    m_panels[slot(CropMode::Back)] = make_panel(grid, "BACK SIDE", GREEN);
    m_panels[slot(CropMode::Photo)] = make_panel(grid, "EXTRACTED PHOTO", ORANGE);
}

void FinalPreviewStudio::refresh()
{
    const CropSession& session = m_ws.session();
    for (CropMode mode : CROP_MODES) {
        const tk::Label& panel = m_panels[slot(mode)];
        std::optional<tk::Photo>& photo = m_images[slot(mode)];
        util::Result<const imaging::Image*> fitted = m_ws.fitted_crop(mode, m_box);
        if (!fitted) {
            // The label lets go of the image name before the photo is dropped, so it does not
            // point at an image that is no longer held.
            panel.configure({ { "-image", "" }, { "-text", "Pending" } });
            photo.reset();
            continue;
        }
        // A photo that already exists gets new pixels and keeps its name, so repeated refreshes
        // reuse one image per panel.
        if (photo)
            photo->put(**fitted);
        else
            photo.emplace(**fitted);
        panel.configure({ { "-image", photo->name() }, { "-text", "" } });
    }
    m_info.configure({ { "-text", final_preview_status(session) } });
    // Front and photo without a back still give "disabled"; the photo plays no part in this.
    const char* state = session.has_pair() ? "normal" : "disabled";
    m_queue_btn.set_state(state);
    m_print_btn.set_state(state);
}

std::string FinalPreviewStudio::info_text() const { return m_info.cget("-text"); }

void FinalPreviewStudio::safe_close()
{
    // Comes before destroy(), because this object may end with its window and m_ws could then no
    // longer be read.
    m_ws.forget_final_window();
    if (m_win.exists())
        m_win.destroy();
}

void FinalPreviewStudio::enhance_again()
{
    ManualCropWorkspace& workspace = m_ws; // this object goes with its window
    if (!workspace.session().crop(CropMode::Photo)) {
        // set_mode() moves the radio button and the session to PHOTO, and mode_change() then
        // updates the status line, so the operator's next drag makes the missing crop.
        workspace.set_mode(CropMode::Photo);
        workspace.mode_change();
        safe_close();
        tk::dialogs().show_info("Selection", "Select PHOTO on the document and drag over the image area.", workspace.window());
        return;
    }
    safe_close();
    // With true, the workspace shows the final preview again after the enhanced photo has been
    // stored.
    workspace.open_enhancer(true);
}

void FinalPreviewStudio::add_queue() { hand_off(HandOff::Queue); }
void FinalPreviewStudio::print_one() { hand_off(HandOff::Print); }

void FinalPreviewStudio::hand_off(HandOff kind)
{
    // Taken as a local because a successful hand-off closes the workspace window, and this object
    // may be gone when the call returns.
    ManualCropWorkspace& workspace = m_ws;
    // The buttons are disabled without a pair, but add_queue() and print_one() can also be called
    // directly.
    if (!workspace.session().has_pair())
        return;
    // A copy of the handle, so that the catch block can ask whether the window still exists
    // without reading a member.
    const tk::Toplevel window = m_win;
    window.withdraw();
    workspace.window().withdraw();
    // Makes Tk carry out the two withdrawals before the work begins.
    tk::update_idletasks();
    try {
        // Refusals such as a full queue are dealt with inside these two calls, which bring the
        // windows back themselves; just exceptions that escape them reach the catch block.
        if (kind == HandOff::Queue)
            workspace.add_to_global_queue();
        else
            workspace.print_single_card();
    } catch (...) {
        // Nothing is dropped in silence: both windows come back and say what failed.
        const std::string text = util::current_exception_text();
        if (window.exists())
            window.deiconify();
        if (workspace.window().exists()) {
            workspace.window().deiconify();
            // The box needs a living parent: the preview if it is still there, else the workspace
            // window.
            tk::dialogs().show_error("Error", "The card could not be handed on.\n" + text, window.exists() ? tk::Widget(window) : tk::Widget(workspace.window()));
        }
    }
}

} // namespace manual_crop
