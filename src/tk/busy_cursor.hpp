#pragma once
// The busy cursor over a window while a long step runs on the event thread (a target-size search,
// a large encode): the window shows the watch and takes no clicks until the step ends, so the
// operator sees that the program is working rather than frozen.
//
//     {
//         tk::BusyCursor busy(win);
//         search_and_write();
//     } // the cursor is back before the result box opens
#include "tk/widget.hpp"

#include <functional>

namespace tk {

class BusyCursor {
public:
    // Holds `window` busy and sends the cursor to the screen at once. A window that is gone or
    // cannot be held is left alone, silently: the step runs all the same.
    explicit BusyCursor(const Widget& window);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    Widget m_window;
    bool m_held = false;
};

// Runs `work` on a worker thread of its own while the toplevel of `window` shows the busy cursor and takes
// no input, as a modal wait: the event loop keeps running meanwhile (redraws, timers, the window system's
// messages), so the window stays alive, and the call returns once the work is done. Work done within a
// few hundredths of a second is simply waited for, without the cursor's flicker. `work` must never
// touch Tcl or Tk and must not throw. The callbacks run meanwhile may destroy windows: re-check afterwards.
void run_while_busy(const Widget& window, const std::function<void()>& work);

} // namespace tk
