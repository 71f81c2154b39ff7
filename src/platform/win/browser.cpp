#include "platform/browser.hpp"
#include "platform/win/shell_execute.hpp"
#include "platform/win/unicode.hpp"

namespace platform::detail {

util::Status launch_browser(const std::string& url)
{
    // open_url has allowed only http and https, so the shell can only start the user's browser.
    return win::shell_execute(L"open", win::widen(url));
}

} // namespace platform::detail
