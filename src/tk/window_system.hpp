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

// The form of a file-type pattern ("*.pdf") that this system's file dialog matches without regard to
// letter case, as the program's patterns are meant: Tk's own dialog on X11 compares letter case and
// is given "*.[pP][dD][fF]"; Windows' dialog ignores it and knows only "*" and "?", so it is given the
// pattern as it stands (brackets would be matched, and added to saved names, literally).
std::string dialog_pattern(std::string_view pattern);

// Whether labels and buttons show texts that Tk cannot draw on this system as images (pictographs
// on Windows); when not, label_image is never asked.
bool draws_label_images();

// What Tk measures of a label or button whose text shows as an image of `image_width` x
// `image_height` pixels.
struct TextFace {
    enum class Kind { Label, Button, Indicator } kind = Kind::Label; // Indicator: check and radio buttons
    int image_width = 0, image_height = 0;
    int width_chars = 0, height_lines = 0; // the size asked for; 0: the text's own
    int average_char = 0, linespace = 0;   // of the widget's font, as Tk measures them
    int padx = 0, pady = 0;                // pixels
};
struct FaceSize {
    int width = 0, height = 0;
};

// The -width and -height in pixels that give a widget showing its text as an image the size Tk
// gives the same widget showing that text itself, padding included: Tk on Windows pads only text
// and sizes a button's text face by dialog units, neither of which it does for an image.
FaceSize image_face_size(const TextFace& face);

// The text of a label or button drawn as an opaque image on its background, one line per line of
// the text, and lines broken as Tk breaks them at the wrap width; nothing when Tk draws this text
// itself.
std::optional<imaging::Image> label_image(std::string_view text, const LabelLook& look);

} // namespace tk::window_system
