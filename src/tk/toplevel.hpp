#pragma once
// Top-level windows and the window-manager operations the tools use on them (and on the root window).
#include "tk/screen_placement.hpp"
#include "tk/widget.hpp"

namespace tk {

class Photo;

class Toplevel : public Widget {
public:
    Toplevel() = default;
    // A new top-level window; `parent` decides only where Tk puts it in the widget tree.
    Toplevel(const Widget& parent, const Options& options = {});
    // The root window "." seen as a top-level.
    static Toplevel root_window();

    void title(std::string_view text) const;
    std::string title() const;
    void geometry(std::string_view spec) const; // "WxH", "WxH+X+Y" or "+X+Y"
    std::string geometry() const;
    void minsize(int width, int height) const;
    void resizable(bool width, bool height) const;
    void protocol(std::string_view name, Command command) const; // "WM_DELETE_WINDOW"
    void transient(const Widget& master) const;
    void grab_set() const;
    void grab_release() const;
    void withdraw() const;
    void deiconify() const;
    void topmost(bool on) const;
    void iconphoto(const Photo& photo) const;
    void focus_force() const;
    std::string state() const; // "normal", "withdrawn", "iconic", "zoomed"
    void set_state(std::string_view state) const;

    // Gives the window this size and puts it in the middle of its screen (centred_position).
    void centre_on_screen(int width, int height) const;

    // Runs a nested event loop until this window is destroyed (`tkwait window`).
    void wait_window() const;
};

// The window that holds the input grab, or an empty widget.
Widget grab_current();

} // namespace tk
