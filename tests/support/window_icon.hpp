#pragma once
// Whether the window system is given an icon picture for a top-level window (what `wm iconphoto`
// sets: a property of the wrapper Tk puts round it on X11, the window's own icon on Windows).
#include "tk/widget.hpp"

namespace testing_support {

bool has_window_icon(const tk::Widget& window);

} // namespace testing_support
