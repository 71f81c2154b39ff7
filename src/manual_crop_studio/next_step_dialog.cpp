/*
 * Builds one dialog from a per-stage table and reports a single answer. The constructor looks the
 * stage up with next_step_stage() for height, texts and buttons, and uses the same height again to
 * centre the window. Buttons, Escape and the close box all end in choose(), which destroys the
 * window before it runs the owner's callback, so the callback can open the next window without
 * this one's grab in its way.
 */
#include "manual_crop_studio/next_step_dialog.hpp"

#include "manual_crop_studio/crop_geometry.hpp"
#include "manual_crop_studio/crop_palette.hpp"
#include "tk/interpreter.hpp"

namespace manual_crop {

// There is no default label, so a compiler can warn when an enumerator is added; a value outside
// the enum falls through and reads as "done".
std::string_view next_step_value(NextStep step)
{
    switch (step) {
    case NextStep::Back:
        return "back";
    case NextStep::Photo:
        return "photo";
    case NextStep::Recrop:
        return "recrop";
    case NextStep::Done:
        return "done";
    }
    return "done";
}

// The tables are built on the first call and live until the program ends, so the returned
// reference can be kept. The order of the options is the order of the buttons from top to bottom.
const NextStepStage& next_step_stage(CropMode stage)
{
    static const NextStepOption back { "🟩  Extract Back Side", NextStep::Back, GREEN, WHITE };
    static const NextStepOption photo { "🟨  Extract / Enhance Photo", NextStep::Photo, ORANGE, DARK_TEXT };
    static const NextStepOption recrop_side { "🔄  Re-crop This Side", NextStep::Recrop, SLATE, WHITE };
    static const NextStepOption review { "✓  Review Final Output", NextStep::Done, BLUE, WHITE };
    // The window cannot be resized, so the height has to fit the buttons: 385 for these four, 350
    // for the stages with three and two. A new option means checking it again.
    static const NextStepStage front_stage { 385, "✓ Front Side Captured", "Choose your next step.", { back, photo, recrop_side, review } };
    static const NextStepStage back_stage { 350, "✓ Back Side Captured", "Both sides ready. Process photo if needed.",
        { photo, recrop_side, review } };
    // The photo has its own re-crop wording but the same Recrop value. The answer carries no
    // stage, so the owner has to remember which crop it asked about.
    static const NextStepStage photo_stage { 350, "✓ Photo Optimization Complete", "Proceed to final review and queueing.",
        { { "🔄  Re-crop Photo", NextStep::Recrop, SLATE, WHITE }, review } };
    switch (stage) {
    case CropMode::Front:
        return front_stage;
    case CropMode::Back:
        return back_stage;
    case CropMode::Photo:
        return photo_stage;
    }
    return photo_stage;
}

tk::ScreenPoint next_step_dialog_position(int screen_width, int screen_height, CropMode stage)
{
    return tk::centred_position(screen_width, screen_height, NEXT_STEP_WIDTH, next_step_stage(stage).height);
}

NextStepDialog::NextStepDialog(const tk::Widget& parent, CropMode stage, Choose choose)
    : m_win(parent, { { "-bg", PANEL } })
    , m_choose(std::move(choose))
{
    const NextStepStage& offered = next_step_stage(stage);
    m_win.title("Workflow Options");
    m_win.geometry(std::to_string(NEXT_STEP_WIDTH) + "x" + std::to_string(offered.height));
    m_win.resizable(false, false);
    m_win.transient(parent);
    m_win.grab_set();
    // Pending geometry work is settled before the window is placed. The first geometry string sets
    // only the size, "500x385" after a front crop; the one below sets only the offset and leaves
    // that size alone.
    tk::update_idletasks();
    const tk::ScreenPoint at = next_step_dialog_position(m_win.screen_width(), m_win.screen_height(), stage);
    m_win.geometry("+" + std::to_string(at.x) + "+" + std::to_string(at.y));

    tk::Label(m_win, { { "-text", offered.heading }, { "-bg", PANEL }, { "-fg", GREEN }, { "-font", tk::font(STEP_HEADING_FONT) } })
        .pack({ { "-pady", tk::Word { 20, 5 } } });
    tk::Label(m_win, { { "-text", offered.subtitle }, { "-bg", PANEL }, { "-fg", WHITE }, { "-font", tk::font(MESSAGE_FONT) } })
        .pack({ { "-pady", tk::Word { 0, 14 } } });
    tk::Frame options(m_win, { { "-bg", PANEL } });
    options.pack({ { "-fill", "x" }, { "-padx", 28 } });
    for (const NextStepOption& option : offered.options) {
        const NextStep value = option.value; // each button keeps its own answer
        tk::flat_button(options, option.text, option.background, CHOICE_BUTTON.with_foreground(option.foreground), [this, value] { this->choose(value); })
            .pack({ { "-fill", "x" }, { "-pady", 4 } });
    }
    m_win.bind("<Escape>", [this] { this->choose(NextStep::Done); });
    m_win.protocol("WM_DELETE_WINDOW", [this] { this->choose(NextStep::Done); });
}

void NextStepDialog::choose(NextStep step)
{
    if (!m_win.exists())
        return;
    // The object may go with its window: keep what runs afterwards on the stack.
    Choose choose = std::move(m_choose);
    // Destroying comes first and ends the grab. From here on only the local callback and `step`
    // are used, no members.
    m_win.destroy();
    if (choose)
        choose(step);
}

} // namespace manual_crop
