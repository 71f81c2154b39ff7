#include "tk/window_system.hpp"

#include "tk/interpreter.hpp"
#include "tk/tcl_tk.hpp"

#include <X11/Xproto.h>
#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cstdlib>
#include <utility>

namespace tk {
namespace window_system {
namespace {

int ignore_x_error(ClientData, XErrorEvent*) { return 0; }

} // namespace

util::Status reachable()
{
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
        return util::Status::failure("No display: the DISPLAY environment variable is not set.");
    return {};
}

// Tk takes a character its font lacks from the first font of fontconfig's sorted list that has it.
// That list names the label's family and its generic fallbacks (DejaVu Sans), then every other font
// by no order of ours, so a monochrome symbol font (Noto Sans Symbols 2) came before the colour
// pictograph font and the crop modes' blue, green and yellow squares drew as outlines. The colour
// font now follows the named families: text symbols DejaVu has (✂, ↔, ↩) stay text, as on Windows.
void prepare_fonts()
{
    static const char* const rule = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="pattern">
    <edit name="family" mode="append_last" binding="weak"><string>Noto Color Emoji</string></edit>
  </match>
</fontconfig>)";
    if (!FcInit())
        return;
    // A configuration that refuses the rule leaves the system's order: plain squares, nothing worse.
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(rule), FcFalse);
}

// A read of a window that is gone fails with BadWindow, and an X error the toolkit has no handler
// for ends the process.
void tolerate_vanished_windows()
{
    Tk_CreateErrorHandler(Tk_Display(Tk_MainWindow(interp())), BadWindow, X_GetProperty, -1, ignore_x_error, nullptr);
}

std::string dialog_pattern(std::string_view pattern)
{
    std::string out;
    for (char c : pattern) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// Xlib buffers requests until the event loop next waits.
void flush_requests() { XFlush(Tk_Display(Tk_MainWindow(interp()))); }

// Tk draws every label's text here: through Xft and fontconfig, pictographs included.
bool draws_label_images() { return false; }
std::optional<imaging::Image> label_image(std::string_view, const LabelLook&) { return std::nullopt; }
FaceSize image_face_size(const TextFace& face) { return { face.image_width, face.image_height }; }

} // namespace window_system

// The windows name the families of the counters' Windows desktops; here they become the installed,
// pinned families that look closest.
std::string resolve_family(std::string_view family)
{
    static constexpr std::pair<std::string_view, std::string_view> kFamilies[] = {
        { "Segoe UI", "Noto Sans" },
        { "Segoe UI Semibold", "Noto Sans" },
        { "Segoe UI Black", "Noto Sans" },
        { "Segoe UI Emoji", "Noto Color Emoji" },
        { "Arial", "Noto Sans" },
        { "Helvetica", "Noto Sans" },
        { "Verdana", "DejaVu Sans" },
        { "Consolas", "DejaVu Sans Mono" },
        { "Courier New", "DejaVu Sans Mono" },
        { "Courier", "DejaVu Sans Mono" },
        { "Nirmala UI", "Noto Sans Devanagari" },
        { "Mangal", "Noto Sans Devanagari" },
    };
    for (auto [asked, installed] : kFamilies)
        if (asked == family)
            return std::string(installed);
    return std::string(family);
}

} // namespace tk
