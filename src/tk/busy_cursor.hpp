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

} // namespace tk
