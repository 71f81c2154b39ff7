#pragma once
// Reading what is on the screen, for the harness's screenshots: X11's root window or the Windows
// desktop, chosen by CMake. Whatever is drawn over a window (its child toplevels) shows too.
#include "imaging/image.hpp"

#include "tk/tcl_tk.hpp"

namespace testing_support {

// Why no window can be shown (for a skipped test), or nullptr when a screen is there.
const char* missing_screen();

// The part (x, y, width, height) of the screen `tkwin` lies on, clipped to the screen, as RGB; an
// empty image when nothing of it is on the screen or the screen cannot be read.
imaging::Image read_screen(Tk_Window tkwin, int x, int y, int width, int height);

} // namespace testing_support
