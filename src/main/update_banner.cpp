#include "main/update_banner.hpp"

#include "main/shell_look.hpp"
#include "platform/shell.hpp"
#include "tk/interpreter.hpp"

namespace kestrolane {

std::string update_banner_text(const UpdateOffer& offer)
{
    return "🚀 NEW UPDATE AVAILABLE (v" + offer.latest_version + ") - CLICK HERE TO UPDATE 🚀";
}

tk::Button show_update_banner(const tk::Widget& banner_strip, const UpdateOffer& offer, UrlOpener open_url)
{
    if (!banner_strip)
        return {};
    if (!open_url)
        open_url = platform::open_url;
    tk::Button banner = tk::flat_button(banner_strip, update_banner_text(offer), shell_look::UPDATE_BANNER, shell_look::UPDATE_BUTTON,
        [url = offer.download_url, open_url = std::move(open_url)] {
            // The browser is not waited for, and a failure to start it leaves the banner as it was.
            if (!url.empty())
                (void)open_url(url);
        });
    banner.pack({ { "-fill", "x" }, { "-padx", 50 }, { "-pady", tk::Word({ 5, 10 }) } });
    return banner;
}

} // namespace kestrolane
