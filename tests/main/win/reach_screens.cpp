/*
 * Offers the primary monitor as the one screen, labelled by its measured size, with no display
 * named.
 */
#include "reach_screens.hpp"

#include <windows.h>

namespace testing_support {

std::vector<Screen> reach_screens()
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    return { { std::to_string(width) + "x" + std::to_string(height), std::nullopt, width, height } };
}

} // namespace testing_support
