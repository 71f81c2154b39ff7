/*
 * Finds the server address, asks it by a form POST which version is current, and turns the reply
 * into an offer or nothing. The address is settled first and handed to the timer, whose callback
 * makes the request on the event thread and passes the body through JSON extraction and then the
 * field checks. Failures come back as empty values, so the banner callback runs only for a
 * complete offer.
 */
#include "main/version_check.hpp"

#include "main/app_info.hpp"
#include "tk/widget.hpp"
#include "util/utf8.hpp"

namespace kestrolane {

const net::Headers& REQ_HEADERS()
{
    static const net::Headers headers {
        { "User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36" },
        { "Accept", "application/json" },
    };
    return headers;
}

std::string resolve_api_url(const char* env_value, const std::function<ConfigRecord()>& read_config)
{
    // A null pointer becomes empty text before trimming, so an unset variable and one holding only
    // spaces both fall through to the configuration.
    std::string url = utf8::trim_white_space(env_value ? env_value : "");
    if (!url.empty())
        return url;
    ConfigRecord config = read_config ? read_config() : ConfigRecord::object();
    if (config.is_object()) {
        auto found = config.find("api_url");
        if (found != config.end() && found->is_string())
            url = utf8::trim_white_space(found->get_ref<const std::string&>());
    }
    return url.empty() ? DEFAULT_API_URL : url;
}

util::Result<net::Response> safe_api_call(const std::string& url, const net::Fields& data_payload,
    std::chrono::seconds timeout, const net::TlsOptions& tls)
{
    return net::post_form(url, data_payload, REQ_HEADERS(), timeout, tls);
}

util::Result<ConfigRecord> clean_json_response(std::string_view raw_text)
{
    std::string text = utf8::trim_white_space(raw_text);
    std::string_view json = text;
    // Text around the object is tolerated: in `ok {"a":1} end` the braces are at 3 and 9, so 7
    // characters, `{"a":1}`, are parsed. When the last "}" comes before the first "{", the
    // unsigned length would wrap, so that text is refused unparsed.
    std::size_t first = text.find('{');
    std::size_t last = text.rfind('}');
    bool valid = true;
    if (first != std::string::npos && last != std::string::npos) {
        if (last < first)
            valid = false;
        else
            json = std::string_view(text).substr(first, last - first + 1);
    }
    if (valid) {
        // With exceptions off, a syntax error gives a discarded value instead of a throw. Valid
        // JSON without braces, such as `[1,2]`, succeeds here, so callers must still check for an
        // object.
        ConfigRecord value = ConfigRecord::parse(json, nullptr, /*allow_exceptions=*/false);
        if (!value.is_discarded())
            return value;
    }
    // The snippet is only for a reader of the error; cut on whole characters and keep it valid text.
    return util::Result<ConfigRecord>::failure("Invalid JSON data: " + utf8::sanitize(utf8::first(text, 100)));
}

std::optional<UpdateOffer> parse_update_reply(std::string_view body)
{
    util::Result<ConfigRecord> reply = clean_json_response(body);
    if (!reply || !reply->is_object())
        return std::nullopt;
    auto status = reply->find("status");
    if (status == reply->end() || !status->is_string() || status->get_ref<const std::string&>() != "success")
        return std::nullopt;
    // Without the member the server has not named a version, so nothing is offered. Any value it
    // names is read as text (a number 2.1 as "2.1"), and only the exact text of our version is no update.
    auto version = reply->find("latest_version");
    if (version == reply->end())
        return std::nullopt;
    // A string is taken directly because dump() would keep its quotes, and "2.1" would then never
    // equal our version.
    UpdateOffer offer { version->is_string() ? version->get<std::string>() : version->dump(), "" };
    if (offer.latest_version == APP_VERSION)
        return std::nullopt;
    auto url = reply->find("download_url");
    if (url != reply->end()) {
        // The banner sends the operator to this address; only an https one is worth a click.
        if (!url->is_string() || !net::is_https_url(url->get_ref<const std::string&>()))
            return std::nullopt;
        offer.download_url = url->get<std::string>();
    }
    return offer;
}

std::optional<UpdateOffer> check_for_update(const std::string& api_url, const net::TlsOptions& tls)
{
    if (!net::is_https_url(api_url))
        return std::nullopt;
    util::Result<net::Response> reply = safe_api_call(api_url, { { "action", "check_update" } }, VERSION_CHECK_TIMEOUT, tls);
    // The HTTP status is not consulted; an error page is turned away by its body.
    if (!reply)
        return std::nullopt;
    return parse_update_reply(reply->body);
}

tk::Timer schedule_version_check(const tk::Widget& owner, std::string api_url,
    std::function<void(const UpdateOffer&)> show_banner, net::TlsOptions tls)
{
    // The callback outlives this call, so it owns its address, options and banner function.
    return owner.after(static_cast<int>(VERSION_CHECK_DELAY.count()), [api_url = std::move(api_url), show_banner = std::move(show_banner), tls = std::move(tls)] {
        std::optional<UpdateOffer> offer = check_for_update(api_url, tls);
        if (offer && show_banner)
            show_banner(*offer);
    });
}

} // namespace kestrolane
