#pragma once
// Pictographs in the windows' texts ("👁 View Final Output", "🖨️ PRINT NOW"): where they are, so that a
// system whose Tk cannot draw them (on Windows Tk 8.6 draws a box for every character beyond the BMP)
// can draw them from a colour font instead. scripts/pictograph-font finds them by the same rule to
// cut that font down to the program's own pictographs.
#include <string_view>
#include <vector>

namespace tk {

// A stretch of text that is all pictographs or has none; a pictograph keeps what belongs to it
// (the emoji selector U+FE0F, skin tones, keycaps, tags, and the pictographs joined to it by U+200D).
struct TextRun {
    std::string_view text;
    bool pictograph = false;
};

// The text cut into runs, in order; joined again they are the text. Malformed bytes are plain text.
std::vector<TextRun> split_pictographs(std::string_view text);

// Whether Tk on a system that draws only the BMP would miss something in the text: a pictograph
// (also one in the BMP shown in colour by default, such as ✨) or any character beyond the BMP.
bool needs_text_image(std::string_view text);

} // namespace tk
