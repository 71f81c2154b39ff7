#include "tk/window_system.hpp"

#include "tk/interpreter.hpp"
#include "tk/tcl_tk.hpp"

#include <X11/Xproto.h>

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
