#pragma once
// The system's half of open_url: handing an address that open_url has already checked to the
// user's default browser. Each system folder has its own; nothing outside the platform layer calls it.
#include "util/result.hpp"

#include <string>

namespace platform::detail {

// Starts the default browser on `url` and returns without waiting for it.
util::Status launch_browser(const std::string& url);

} // namespace platform::detail
