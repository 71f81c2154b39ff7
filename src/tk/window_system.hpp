#pragma once
// What differs between the window systems Tk runs on, built from x11/ or win/ as CMake chooses; the
// rest of the layer asks no question about which one it is. (resolve_family, declared in
// interpreter.hpp, is defined there too: the fonts the windows name are installed on Windows only.)
#include "imaging/color.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tk::window_system {

// Whether Tk can be started at all, with the reason in the operator's words when it cannot.
util::Status reachable();

// Called once before Tk makes its first font. Where the system's font fallback would draw a
// pictograph (the coloured squares of the crop modes, 👁, 🖨) from a monochrome symbol font, it is
// drawn from the colour pictograph font instead.
void prepare_fonts();

// While a file is dragged over the program, the drop extension reads properties of other programs'
// windows; one that closes meanwhile must only mean that it is gone, never end the process.
void tolerate_vanished_windows();

// Sends what the program asked of the window system so far (a busy cursor, a redraw) before a long
// step on the event thread keeps the event loop from doing it.
void flush_requests();

// How a label or button shows its text: its font as Tk resolved it and its colours at this moment
// (the disabled foreground when it is disabled).
struct LabelLook {
    std::string family;
    int pixels = 16; // em size
    bool bold = false;
    bool italic = false;
    int ascent = 0;  // Tk's metrics of the font, so that the image sits where Tk's text would
    int descent = 0;
    imaging::Color foreground = imaging::kBlack;
    imaging::Color background = imaging::kWhite;
    bool disabled = false;
    int wrap_width = 0; // pixels (Tk's -wraplength); 0: the text's own lines only
    enum class Justify { Left, Centre, Right } justify = Justify::Centre; // of the lines against each other
};

// Whether labels and buttons show texts that Tk cannot draw on this system as images (pictographs
// on Windows); when not, label_image is never asked.
bool draws_label_images();

// The text of a label or button drawn as an opaque image on its background, one line per line of
// the text, and lines broken as Tk breaks them at the wrap width; nothing when Tk draws this text
// itself.
std::optional<imaging::Image> label_image(std::string_view text, const LabelLook& look);

} // namespace tk::window_system
