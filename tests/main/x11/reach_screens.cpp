/*
 * Lists two screens of fixed size, their displays read from the environment; an unset variable
 * gives an empty string.
 */
#include "reach_screens.hpp"

#include <cstdlib>

namespace testing_support {

std::vector<Screen> reach_screens()
{
    auto display = [](const char* variable) {
        const char* value = std::getenv(variable);
        return std::string(value ? value : "");
    };
    return { { "1366x768", display("DISPLAY"), 1366, 768 }, { "1280x720", display("KL_SMALL_DISPLAY"), 1280, 720 } };
}

} // namespace testing_support
