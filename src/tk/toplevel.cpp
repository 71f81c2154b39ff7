/*
 * Turns window operations into Tcl commands, mostly `wm` ones, addressed to the window's path. Tk
 * holds the title, size and state, so the setters change nothing in the C++ object and can be
 * const. An object gets its path either from a newly created Tk window or from root_window, which
 * refers to the existing one.
 */
#include "tk/toplevel.hpp"

#include "tk/interpreter.hpp"
#include "tk/photo.hpp"

#include <algorithm>

namespace tk {

Toplevel::Toplevel(const Widget& parent, const Options& options) : Widget(create("toplevel", parent, options)) {}
Toplevel Toplevel::root_window()
{
    // Starting from an empty object means no new Tk window is created; only the path is filled in.
    Toplevel top;
    top.m_path = ".";
    return top;
}

void Toplevel::title(std::string_view text) const { tk::call({ "wm", "title", m_path, text }); }
std::string Toplevel::title() const { return tk::call_text({ "wm", "title", m_path }); }
void Toplevel::geometry(std::string_view spec) const { tk::call({ "wm", "geometry", m_path, spec }); }
std::string Toplevel::geometry() const { return tk::call_text({ "wm", "geometry", m_path }); }
void Toplevel::minsize(int width, int height) const { tk::call({ "wm", "minsize", m_path, width, height }); }
void Toplevel::resizable(bool width, bool height) const { tk::call({ "wm", "resizable", m_path, width ? 1 : 0, height ? 1 : 0 }); }
void Toplevel::protocol(std::string_view name, Command command) const
{
    // Tcl stores a command by name, so the callable is registered first and the name it gets
    // becomes the handler.
    tk::call({ "wm", "protocol", m_path, name, register_command(std::move(command), m_path) });
}
void Toplevel::transient(const Widget& master) const { tk::call({ "wm", "transient", m_path, master.path() }); }
void Toplevel::grab_set() const
{
    // A grab needs a viewable window; make it so first.
    tk::call({ "update", "idletasks" });
    // Without -global the grab holds only within this application; other programs still receive
    // their input.
    tk::call({ "grab", "set", m_path });
}
void Toplevel::grab_release() const { tk::call({ "grab", "release", m_path }); }
void Toplevel::withdraw() const { tk::call({ "wm", "withdraw", m_path }); }
void Toplevel::deiconify() const { tk::call({ "wm", "deiconify", m_path }); }
void Toplevel::topmost(bool on) const { tk::call({ "wm", "attributes", m_path, "-topmost", on ? 1 : 0 }); }
// Tk takes a snapshot of the photo here, so later changes to its pixels do not reach the icon.
void Toplevel::iconphoto(const Photo& photo) const { tk::call({ "wm", "iconphoto", m_path, photo.name() }); }
// -force takes the focus even when another application has it.
void Toplevel::focus_force() const { tk::call({ "focus", "-force", m_path }); }
std::string Toplevel::state() const { return tk::call_text({ "wm", "state", m_path }); }
void Toplevel::set_state(std::string_view state) const { tk::call({ "wm", "state", m_path, state }); }

void Toplevel::centre_on_screen(int width, int height) const
{
    // An 800 x 601 window on a 1920 x 1080 screen gives "800x601+560+239". Neither coordinate is
    // negative, so a plain "+" before each is enough.
    const ScreenPoint at = centred_position(screen_width(), screen_height(), width, height);
    geometry(std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(at.x) + "+" + std::to_string(at.y));
}

void Toplevel::wait_window() const
{
    // tkwait reports an error for a window that does not exist, so one already destroyed returns
    // at once.
    if (exists())
        tk::call({ "tkwait", "window", m_path });
}

Widget grab_current() { return Widget(tk::call_text({ "grab", "current" })); }

} // namespace tk
