#pragma once
// Where a window goes on its screen and how large it may be there: the two rules every window and
// dialog of the program follows, pure arithmetic that needs no display (Toplevel::centre_on_screen
// applies them to a window).
#include "imaging/geometry.hpp"

namespace tk {

// A window's top-left corner on the screen.
struct ScreenPoint {
    int x = 0, y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Where a window of `width` x `height` goes to sit in the middle of the screen, the one rule every
// centred window follows: half the room left on each axis, the half pixel of an odd difference dropped
// (what "screen / 2 - window / 2, cut toward zero" gives too), and never less than 0, so that on a
// screen smaller than the window its title bar stays within reach. A window that fits its size to the
// screen first passes the fitted size.
ScreenPoint centred_position(int screen_width, int screen_height, int width, int height);

// A window's size on a screen: as wanted, but on each axis never more than the screen less `margin`
// (room for the title bar and the task bar, so that every control stays reachable) and never less
// than `least`, which wins over the margin on a screen too small for both.
imaging::Size fit_to_screen(imaging::Size wanted, imaging::Size screen, imaging::Size margin, imaging::Size least);

} // namespace tk
