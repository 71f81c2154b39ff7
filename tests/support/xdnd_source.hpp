#pragma once
// A drag source outside the program, as a file manager is: its own connection to the X server, the
// XDND protocol spoken over client messages, and the dropped data served from its selection. Used for
// the one end-to-end drop; the other drop tests go through file_drop_driver.hpp.
#include <string>

namespace testing_support {

struct XdndOutcome {
    bool accepted = false;  // the target's XdndStatus accepted the drop
    bool finished = false;  // the target sent XdndFinished
    bool served = false;    // the target asked for the data and got it
    std::string action;     // the action the target reported finishing with ("XdndActionCopy")
    std::string failure;    // why the conversation ended early
};

// Drags `uri_list` (text/uri-list) from a window of a new X client over the screen point (root_x,
// root_y) of the X window `target` (a Tk top-level's id, or any window below the drop-aware one) and
// drops it there. The program's event loop must run meanwhile: `pump` is called until the
// conversation ends or 10 seconds pass.
XdndOutcome xdnd_drop(unsigned long target, int root_x, int root_y, const std::string& uri_list, void (*pump)());

} // namespace testing_support
