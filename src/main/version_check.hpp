#pragma once
// Once per start, shortly after the main window is shown, the version-check server is asked which
// version is current; when it names another than ours, the dashboard offers the download. Every
// failure is silent: the operator sees the offer or nothing.
#include "main/config_store.hpp"
#include "net/https_client.hpp"
#include "tk/callbacks.hpp"
#include "util/result.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tk {
class Widget;
}

namespace kestrolane {

// Where the version check goes when neither the environment nor the configuration names a server:
// nowhere. Without a server the operator configured, the program makes no request and looks up no
// name.
inline constexpr const char* DEFAULT_API_URL = "";

// The check runs this long after the main window is shown, once, and blocks the event thread for at
// most the time-out (one attempt, connecting and the whole reply included).
inline constexpr std::chrono::milliseconds VERSION_CHECK_DELAY { 1500 };
inline constexpr std::chrono::seconds VERSION_CHECK_TIMEOUT { 5 };

// The fixed request headers of every call to the server.
const net::Headers& REQ_HEADERS();

// What a reply offers: the server's version text and where to get it ("" when the reply gave none).
struct UpdateOffer {
    std::string latest_version;
    std::string download_url;
};

// The server address for this start: $KESTROLANE_API_URL trimmed (`env_value` is null when unset);
// when that is empty, the configuration's "api_url" trimmed, `read_config` being called only then;
// when that is empty or not text, DEFAULT_API_URL.
std::string resolve_api_url(const char* env_value, const std::function<ConfigRecord()>& read_config);

// POSTs the form fields with REQ_HEADERS to `url`; the reply whatever its status code.
util::Result<net::Response> safe_api_call(const std::string& url, const net::Fields& data_payload,
    std::chrono::seconds timeout = std::chrono::seconds(15), const net::TlsOptions& tls = {});

// The JSON value in a reply text: the trimmed text from its first "{" to its last "}" (the whole
// trimmed text when either is missing). Fails with "Invalid JSON data: " and the first 100
// characters of the trimmed text.
util::Result<ConfigRecord> clean_json_response(std::string_view raw_text);

// The offer a reply body makes: a JSON object whose "status" is "success" and whose
// "latest_version", read as text (a JSON number, boolean or null as its JSON text), is other than
// APP_VERSION. A reply without "latest_version" offers nothing, and neither does one whose
// "download_url" is present but not an https address.
std::optional<UpdateOffer> parse_update_reply(std::string_view body);

// The whole check, blocking for at most VERSION_CHECK_TIMEOUT: nothing when `api_url` is empty or
// not https (and then nothing is asked of the network), when the server cannot be reached or its
// reply offers nothing.
std::optional<UpdateOffer> check_for_update(const std::string& api_url, const net::TlsOptions& tls = {});

// Arms the check VERSION_CHECK_DELAY from now on the event thread, owned by `owner` (cancelled
// when it is destroyed); `show_banner` runs when there is an offer.
tk::Timer schedule_version_check(const tk::Widget& owner, std::string api_url,
    std::function<void(const UpdateOffer&)> show_banner, net::TlsOptions tls = {});

} // namespace kestrolane
