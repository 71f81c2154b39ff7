#pragma once
// A small HTTPS client: one form-encoded POST per call, nothing shared between calls (no cookies, no
// kept connections). Only https is spoken, redirects are not followed, and the server's certificate
// and host name are always verified; there is deliberately no way to turn verification off.
#include "util/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// The trust the application gives a server. By default the system's trusted certificates; a CA bundle
// file replaces them (tests bring their own certificate authority).
struct TlsOptions {
    std::string ca_bundle_file;
};

struct Response {
    long status = 0;  // the HTTP status code, whatever it is
    std::string body; // the reply's bytes as they arrived
};

using Fields = std::vector<std::pair<std::string, std::string>>;  // form fields, in order
using Headers = std::vector<std::pair<std::string, std::string>>; // header name, value

// A reply body larger than this is refused: the program only ever asks for a few hundred bytes.
inline constexpr std::size_t MAX_REPLY_BYTES = 1 << 20;

// Whether `url` names an https address ("https://" in any letter case, followed by something).
bool is_https_url(std::string_view url);

// "a=1&b=x%20y": the fields percent-encoded as an application/x-www-form-urlencoded body.
std::string form_encode(const Fields& fields);

// POSTs `fields` form-encoded to `url` with `headers` added to the client's defaults. `timeout`
// bounds the whole exchange, connecting included. Fails on every transport failure: a URL that is
// not https, a name that does not resolve, a refused connection, a certificate or host name that
// does not verify, a time-out, a reply over MAX_REPLY_BYTES. An HTTP error status is not a failure,
// and a redirect is returned as the reply it is.
util::Result<Response> post_form(std::string_view url, const Fields& fields, const Headers& headers,
    std::chrono::milliseconds timeout, const TlsOptions& tls = {});

// How many requests this process has handed to the network so far, the name lookup being their
// first step; a request refused before that (not https, bad headers) is not counted. For showing
// that something asked nothing of the network.
std::uint64_t network_attempts();

} // namespace net
