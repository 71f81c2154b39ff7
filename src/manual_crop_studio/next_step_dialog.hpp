#pragma once
// "Workflow Options": asked after every stored crop. It offers the next steps that fit the crop just
// made (the back, the photo, cropping again, the review) and hands the one taken to its owner, who
// acts on it; Escape and the close box answer "done".
#include "manual_crop_studio/crop_session.hpp"
#include "tk/toplevel.hpp"

#include <functional>
#include <string_view>
#include <vector>

namespace manual_crop {

enum class NextStep { Back, Photo, Recrop, Done };
std::string_view next_step_value(NextStep step); // "back", "photo", "recrop", "done"

struct NextStepOption {
    const char* text;
    NextStep value;
    const char* background;
    const char* foreground;
};

struct NextStepStage {
    int height;
    const char* heading;
    const char* subtitle;
    std::vector<NextStepOption> options;
};

inline constexpr int NEXT_STEP_WIDTH = 500;

// What the dialog offers after a crop of `stage`.
const NextStepStage& next_step_stage(CropMode stage);
// The dialog's top-left corner after a crop of `stage`: centred on the screen by its width and that
// stage's height (tk::centred_position).
tk::ScreenPoint next_step_dialog_position(int screen_width, int screen_height, CropMode stage);

class NextStepDialog {
public:
    using Choose = std::function<void(NextStep step)>;

    // Opens the dialog for `stage` over `parent`, with the input grab, centred on the screen, and
    // returns at once. `choose` runs once, after the window is gone; not when it is destroyed with
    // its parent.
    NextStepDialog(const tk::Widget& parent, CropMode stage, Choose choose);
    const tk::Toplevel& window() const { return m_win; }

    void choose(NextStep step);

private:
    tk::Toplevel m_win;
    Choose m_choose;
};

} // namespace manual_crop
