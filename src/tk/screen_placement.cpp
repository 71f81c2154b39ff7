#include "tk/screen_placement.hpp"

#include <algorithm>

namespace tk {

ScreenPoint centred_position(int screen_width, int screen_height, int width, int height)
{
    // Integer division cuts toward zero; only a negative room could round the other way, and it is 0.
    return { std::max(0, (screen_width - width) / 2), std::max(0, (screen_height - height) / 2) };
}

imaging::Size fit_to_screen(imaging::Size wanted, imaging::Size screen, imaging::Size margin, imaging::Size least)
{
    return { std::min(wanted.width, std::max(least.width, screen.width - margin.width)),
        std::min(wanted.height, std::max(least.height, screen.height - margin.height)) };
}

} // namespace tk
