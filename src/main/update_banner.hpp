#pragma once
// The dashboard's offer of a newer version: one button in the banner strip that opens the download
// address in the browser.
#include "main/version_check.hpp"
#include "tk/widget.hpp"
#include "util/result.hpp"

#include <functional>
#include <string_view>

namespace kestrolane {

using UrlOpener = std::function<util::Status(std::string_view url)>;

// "🚀 NEW UPDATE AVAILABLE (v<version>) - CLICK HERE TO UPDATE 🚀"
std::string update_banner_text(const UpdateOffer& offer);

// Puts the banner into `banner_strip` (the dashboard's update_banner_frame). Returns the button, or
// an empty widget when the strip no longer exists because a workspace replaced the dashboard.
// A click hands the offer's address to `open_url` (the browser; tests pass their own) and does
// nothing when the reply gave none.
tk::Button show_update_banner(const tk::Widget& banner_strip, const UpdateOffer& offer, UrlOpener open_url = {});

} // namespace kestrolane
