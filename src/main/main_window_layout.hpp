#pragma once
// The pure arithmetic of the main window: its size and place on a screen, the clock's text.
#include <ctime>
#include <string>

namespace kestrolane {

struct WindowGeometry {
    int width = 0, height = 0, left = 0, top = 0;
};

// 1200 x 720 on screens larger than 1300 x 800, else 95 % of the width and 90 % of the height;
// centred on the screen.
WindowGeometry main_window_geometry(int screen_width, int screen_height);

// "09:05:07 PM": the clock's text for a local time.
std::string clock_text(const std::tm& local_time);

} // namespace kestrolane
