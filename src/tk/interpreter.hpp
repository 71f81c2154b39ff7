#pragma once
// The one Tcl interpreter of the process and its root window. Every other file of this layer goes
// through call() to run a command: a list of words, never a script.
#include "tk/word.hpp"
#include "util/result.hpp"

#include <stdexcept>
#include <string>

typedef struct Tcl_Interp Tcl_Interp;

namespace tk {

// A Tcl command failed. Inside this layer and the windows built on it this is a programming error; the
// callback barrier ends the action that raised it.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Starts Tcl and Tk on the current display: UTF-8 as the system encoding, a fixed `tk scaling` so that
// point sizes give the same pixels on every screen, and the root window ".". Fails when there is no
// display. Calling it again after success does nothing.
util::Status initialize(const std::string& application_name = "kestrolane");
bool initialized();
Tcl_Interp* interp();

// Runs one command made of words and returns its result; throws tk::Error when Tcl reports an error.
Word call(const Words& words);
std::string call_text(const Words& words);
int call_int(const Words& words);
double call_double(const Words& words);
// As call(), but a Tcl error is returned as a value.
util::Result<std::string> try_call(const Words& words);

// Runs the event loop until the root window is destroyed or quit() is called.
void run_event_loop();
void quit();

// Processes pending events (`update`), or only the idle callbacks such as redraws and geometry
// (`update idletasks`). Either can run any callback, which may destroy windows: re-check afterwards.
void update();
void update_idletasks();

// A font description for Tk with the family names the windows ask for resolved to the installed, pinned families
// (on X11 "Segoe UI" and its relatives to Noto Sans, monospaced ones to DejaVu Sans Mono; on Windows
// the families are installed and stay as they are).
Word font(std::string_view family, int size, std::string_view style = "");
std::string resolve_family(std::string_view family);

} // namespace tk
