#pragma once
// The small screens the main window is tried on, and how it is opened on each.
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct Screen {
    std::string name;                   // "1366x768"
    std::optional<std::string> display; // the X display to open the main window on, or this program's screen
    int width = 0, height = 0;
};

// X11: the two test displays (DISPLAY at 1366 × 768, KL_SMALL_DISPLAY at 1280 × 720), each opened by
// -screen from one program. Windows has one screen a program: the one this test program was started
// on, which the test runner gives each size in turn.
std::vector<Screen> reach_screens();

} // namespace testing_support
