#pragma once
// The pure arithmetic of the main window: its size and place on a screen, the clock's text.
#include <ctime>
#include <string>

namespace kestrolane {

struct WindowGeometry {
    int width = 0, height = 0, left = 0, top = 0;
};

// The main window's minimum size; it wins over a smaller computed size.
inline constexpr int MAIN_WINDOW_MIN_WIDTH = 1024;
inline constexpr int MAIN_WINDOW_MIN_HEIGHT = 700;

// 1200 x 720 on screens larger than 1300 x 800, else 95 % of the width and 90 % of the height;
// centred on the screen. Where the minimum size makes the window larger than computed and the
// centred place would push its far edge off the screen (1280 x 720: 700 px from y = 36), it moves
// up or left just enough to stay on the screen, never past its top-left corner.
WindowGeometry main_window_geometry(int screen_width, int screen_height);

// "09:05:07 PM": the clock's text for a local time.
std::string clock_text(const std::tm& local_time);

} // namespace kestrolane
