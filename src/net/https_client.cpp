/*
 * Sends a form-encoded POST through a libcurl handle made for that call and returns the status and
 * body. post_form checks the address, sets up libcurl, builds the headers and body, applies the
 * options and only then performs the transfer; a refusal in an earlier step returns before the
 * attempt counter moves. During the transfer libcurl passes the reply piece by piece to collect,
 * which fills a Sink local to the call. Calls share just the one-time libcurl setup and the atomic
 * counter.
 */
#include "net/https_client.hpp"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>

namespace net {
namespace {

// Relaxed order is enough: the number is only a tally, and no other memory is published through
// it.
std::atomic<std::uint64_t> g_network_attempts { 0 };

// libcurl's global state must be set up once, before any handle exists, and never torn down while
// one may still be in use; the process keeps it until it ends.
bool global_init()
{
    // Concurrent first callers wait in call_once until the code is stored. Later calls reuse that
    // code, so a failed setup is not tried again.
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return code == CURLE_OK;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The flag tells a stop at the size limit apart from other write errors.
struct Sink {
    std::string body;
    bool too_large = false;
};

// Runs once per piece of the reply. The limit is checked before appending, so the body never
// exceeds it: 1,048,576 bytes in total pass, one more ends the transfer. This also covers replies
// that announce no length.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    size_t bytes = size * count;
    if (sink->body.size() + bytes > MAX_REPLY_BYTES) {
        sink->too_large = true;
        return 0; // makes libcurl end the transfer with a write error
    }
    sink->body.append(data, bytes);
    return bytes;
}

bool has_line_break(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

bool is_https_url(std::string_view url)
{
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // The cast matters because tolower is undefined for negative char values, which bytes
        // above 127 can be.
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return false;
    }
    return true;
}

std::string form_encode(const Fields& fields)
{
    // Works byte by byte, so a UTF-8 "é" becomes "%C3%A9"; "x y" becomes "x+y".
    auto escape = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                constexpr char hex[] = "0123456789ABCDEF";
                out += '%';
                // The high half of the byte comes first: '&' is 0x26 and gives "%26", so it cannot
                // pass for a field separator.
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    };
    std::string body;
    for (const auto& [name, value] : fields) {
        // Even a field with empty name and value leaves "=" in the body, so every later field gets
        // its separator.
        if (!body.empty())
            body += '&';
        body += escape(name) + '=' + escape(value);
    }
    return body;
}

std::uint64_t network_attempts() { return g_network_attempts.load(std::memory_order_relaxed); }

util::Result<Response> post_form(std::string_view url, const Fields& fields, const Headers& headers,
    std::chrono::milliseconds timeout, const TlsOptions& tls)
{
    using R = util::Result<Response>;
    if (!is_https_url(url))
        return R::failure("Only https addresses are allowed: " + std::string(url));
    // libcurl takes a C string and would stop at the NUL, using a shorter address than the one
    // checked.
    if (url.find('\0') != std::string_view::npos)
        return R::failure("The address holds a NUL character.");
    if (!global_init())
        return R::failure("The HTTPS client could not be initialised.");

    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle)
        return R::failure("The HTTPS client could not be initialised.");
    CURL* curl = handle.get();

    std::unique_ptr<curl_slist, ListDeleter> header_list;
    for (const auto& [name, value] : headers) {
        // A header is one line; a line break would smuggle in another header.
        if (name.empty() || has_line_break(name) || has_line_break(value) || name.find(':') != std::string::npos)
            return R::failure("Invalid request header: " + name);
        // On failure the old list stays valid and owned by header_list, which frees it on return.
        curl_slist* grown = curl_slist_append(header_list.get(), (name + ": " + value).c_str());
        if (!grown)
            return R::failure("Out of memory for the request headers.");
        // Appending to a non-empty list returns the same head. Without the release, reset would
        // free the very list it is about to keep.
        header_list.release();
        header_list.reset(grown);
    }

    const std::string target(url);
    // libcurl does not copy the data given as CURLOPT_POSTFIELDS, so this string must outlive the
    // transfer.
    const std::string body = form_encode(fields);
    Sink sink;
    char error_text[CURL_ERROR_SIZE] = {};
    // libcurl does not read 0 as an immediate time-out, so zero and negative values become 1 ms.
    long timeout_ms = timeout.count() > 0 ? static_cast<long>(timeout.count()) : 1;

    // The chain stops at the first refused option, and the request is then not sent, so it cannot
    // go out with, say, certificate checking left unset.
    bool set = curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_URL, target.c_str()) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAX_REPLY_BYTES)) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str()) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (set && !tls.ca_bundle_file.empty()) {
        // The bundle replaces the system's trusted certificates rather than adding to them. A TLS
        // library that reads no folder of certificates (Schannel) refuses to be told of none: it has
        // none to clear.
        CURLcode no_folder = curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
        set = curl_easy_setopt(curl, CURLOPT_CAINFO, tls.ca_bundle_file.c_str()) == CURLE_OK
            && (no_folder == CURLE_OK || no_folder == CURLE_NOT_BUILT_IN);
    }
    if (!set)
        return R::failure("The HTTPS client refused its settings.");

    // Counted before the transfer, so a request that fails at the name lookup still counts.
    g_network_attempts.fetch_add(1, std::memory_order_relaxed);
    CURLcode code = curl_easy_perform(curl);
    // Tested before the general failure: when collect stops the transfer, libcurl reports only a
    // write error, which would hide the real reason.
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED)
        return R::failure("The reply is larger than " + std::to_string(MAX_REPLY_BYTES) + " bytes.");
    // The buffer started zeroed, so a non-zero first byte means libcurl wrote a detailed message;
    // otherwise the general text for the code is used.
    if (code != CURLE_OK)
        return R::failure(error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code)), static_cast<int>(code), util::ErrorDomain::Network);

    Response response;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(sink.body);
    return response;
}

} // namespace net
