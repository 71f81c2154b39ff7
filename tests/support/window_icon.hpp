#pragma once
// Whether the window system is given an icon picture for a top-level window (what `wm iconphoto`
// sets: a property of the wrapper Tk puts round it on X11, the window's own icon on Windows), and
// the size of that picture.
#include "tk/widget.hpp"

#include <optional>

namespace testing_support {

struct IconSize {
    int width = 0;
    int height = 0;
    bool operator==(const IconSize&) const = default;
};

bool has_window_icon(const tk::Widget& window);

// The size of the window's icon picture; nullopt when it has none.
std::optional<IconSize> window_icon_size(const tk::Widget& window);

} // namespace testing_support
