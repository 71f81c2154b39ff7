#pragma once
// The manual crop studio in the real main window: opened from the sidebar or on the main window, fed
// through the dialog double, cropped with the toolkit's mouse events and walked through its
// next-step dialogs.
#include "../workspaces/main_window_fixture.hpp"

#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "main/config_store.hpp"
#include "manual_crop_studio/crop_loading.hpp"
#include "manual_crop_studio/final_preview_studio.hpp"
#include "manual_crop_studio/manual_crop_workspace.hpp"

namespace manual_crop_testing {

using namespace workspace_testing;
using namespace manual_crop;

inline const std::string CROP_TITLE = "Kestrolane — Manual Cropping";
inline const std::string PREVIEW_TITLE = "Kestrolane — Final Print Preview";
inline const std::string ENHANCER_TITLE = "Photo Studio - Enhancer";
inline const std::string NEXT_STEP_TITLE = "Workflow Options";

inline void mouse(const tk::Widget& canvas, const char* event, double x, double y)
{
    tk::call({ "event", "generate", canvas.path(), event, "-x", static_cast<int>(x), "-y", static_cast<int>(y) });
}

// "1366x768": screenshots are kept per screen size.
inline std::string screen_name(const tk::Widget& window)
{
    return std::to_string(window.screen_width()) + "x" + std::to_string(window.screen_height());
}

// A page area as a box of the page shown, at the studio's render of an A4 page (2474 × 3500).
inline imaging::Box page_box(const card_fixtures::PageArea& side, const card_fixtures::PageArea& inner, imaging::Size page)
{
    const double x0 = side.left + (side.right - side.left) * inner.left, x1 = side.left + (side.right - side.left) * inner.right;
    const double y0 = side.top + (side.bottom - side.top) * inner.top, y1 = side.top + (side.bottom - side.top) * inner.bottom;
    return { static_cast<int>(x0 * page.width) + 2, static_cast<int>(y0 * page.height) + 2, static_cast<int>(x1 * page.width) - 2,
        static_cast<int>(y1 * page.height) - 2 };
}

class ManualCropWindow : public MainWindowTest {
protected:
    // The studio as the sidebar opens it, found again through its window.
    tk::Toplevel open_from_sidebar()
    {
        press(m_top, "✂ Manual Crop");
        pump();
        return window_titled(CROP_TITLE);
    }
    // The studio built directly on the main window, so the test can read its state.
    ManualCropWorkspace* open_studio()
    {
        auto* studio = tk::open_window<ManualCropWorkspace>(tk::Widget(m_top), m_master);
        pump_for(150);
        return studio;
    }
    void load(ManualCropWorkspace* studio, const std::filesystem::path& path)
    {
        dialogs().answer_file(path.string());
        press(studio->window(), "📂 Upload Document");
        pump();
    }
    // A drag over a box of the page with the toolkit's mouse events.
    // With `settle` false no event is handled after the release, so the next step (100 ms after a
    // crop) cannot have come, however busy the machine, before the test's next action.
    void drag(ManualCropWorkspace* studio, imaging::Box box, bool settle = true)
    {
        const ViewMapping view = studio->mapping();
        auto cx = [&](double x) { return view.origin_x + x * view.zoom; };
        auto cy = [&](double y) { return view.origin_y + y * view.zoom; };
        mouse(studio->canvas(), "<ButtonPress-1>", cx(box.left), cy(box.top));
        mouse(studio->canvas(), "<B1-Motion>", cx((box.left + box.right) / 2.0), cy((box.top + box.bottom) / 2.0));
        mouse(studio->canvas(), "<B1-Motion>", cx(box.right), cy(box.bottom));
        mouse(studio->canvas(), "<ButtonRelease-1>", cx(box.right), cy(box.bottom));
        if (settle)
            pump();
    }
    // Waits for the next-step dialog and presses one of its answers.
    void answer_next_step(const char* button)
    {
        pump_for(160);
        tk::Toplevel dialog = window_titled(NEXT_STEP_TITLE);
        ASSERT_FALSE(dialog.empty()) << "no next-step dialog";
        press(dialog, button);
        pump();
    }
    ManualCropWorkspace* loaded_card_studio()
    {
        ManualCropWorkspace* studio = open_studio();
        load(studio, make_card_file(m_dir, "card.pdf", CardFile::Plain));
        return studio;
    }
    imaging::Size page_size(ManualCropWorkspace* studio) { return studio->session().source_size(); }
    void crop_front_and_back(ManualCropWorkspace* studio)
    {
        studio->set_mode(CropMode::Front);
        drag(studio, page_box(card_fixtures::FRONT_AREA, { 0, 0, 1, 1 }, page_size(studio)));
        answer_next_step("🟩  Extract Back Side");
        drag(studio, page_box(card_fixtures::BACK_AREA, { 0, 0, 1, 1 }, page_size(studio)));
        answer_next_step("🔄  Re-crop This Side");
        drag(studio, page_box(card_fixtures::BACK_AREA, { 0, 0, 1, 1 }, page_size(studio)));
        pump_for(160);
        window_titled(NEXT_STEP_TITLE).destroy(); // gone with its parent's way: no answer
        pump();
    }
    // Opens the final preview on the cropped pair and presses its single print: the sheet it opens.
    tk::Toplevel single_sheet_from_preview(ManualCropWorkspace* studio)
    {
        studio->final_preview();
        pump();
        tk::Toplevel preview = window_titled(PREVIEW_TITLE);
        if (preview.empty()) {
            ADD_FAILURE() << "no final preview";
            return {};
        }
        press(preview, "🖨 Fast Single Print");
        pump();
        return window_titled("Kestrolane - Single Quick Print");
    }
    std::vector<DialogCall> messages() const { return message_boxes(const_cast<ManualCropWindow*>(this)->dialogs().calls()); }
};

} // namespace manual_crop_testing
