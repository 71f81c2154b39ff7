/*
 * Lets only http and https addresses without blanks or control characters through to the system's
 * browser launcher.
 */
#include "platform/shell.hpp"
#include "platform/browser.hpp"

#include <cctype>

namespace platform {

namespace {

// Only `text` is lowered, so `prefix` must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

util::Status open_url(std::string_view url)
{
    bool web = starts_with_ignoring_case(url, "https://") || starts_with_ignoring_case(url, "http://");
    std::size_t host = url.find("//") + 2;
    if (!web || host >= url.size())
        return util::Status::failure("Only web addresses (http or https) can be opened: " + std::string(url));
    for (char c : url) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return util::Status::failure("The web address holds spaces or control characters.");
    }
    return detail::launch_browser(std::string(url));
}

} // namespace platform
