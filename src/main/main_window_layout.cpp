/*
 * Computes the main window's geometry and the clock's text from its arguments alone, without
 * touching a window.
 */
#include "main/main_window_layout.hpp"

#include <algorithm>

namespace kestrolane {

WindowGeometry main_window_geometry(int screen_width, int screen_height)
{
    WindowGeometry g;
    g.width = screen_width > 1300 ? 1200 : static_cast<int>(screen_width * 0.95);
    g.height = screen_height > 800 ? 720 : static_cast<int>(screen_height * 0.9);
    g.left = screen_width / 2 - g.width / 2;
    g.top = screen_height / 2 - g.height / 2;
    // On 1280 x 720 the computed size is 1216 x 648 at 32, 36. The left limit of 64 changes
    // nothing; the top limit, 720 - 700 = 20, moves the window up.
    g.left = std::min(g.left, std::max(0, screen_width - std::max(g.width, MAIN_WINDOW_MIN_WIDTH)));
    g.top = std::min(g.top, std::max(0, screen_height - std::max(g.height, MAIN_WINDOW_MIN_HEIGHT)));
    return g;
}

std::string clock_text(const std::tm& local_time)
{
    char text[32];
    std::size_t length = std::strftime(text, sizeof text, "%I:%M:%S %p", &local_time);
    return std::string(text, length);
}

} // namespace kestrolane
