#include "platform/browser.hpp"
#include "platform/spawn.hpp"

namespace platform::detail {

util::Status launch_browser(const std::string& url)
{
    // xdg-open asks the desktop which browser is the user's default; the address is one argument.
    return spawn_detached({ "xdg-open", url });
}

} // namespace platform::detail
