#pragma once
// Small owners for libcups objects, so every path out of a function frees what it took.
#include "util/result.hpp"

#include <cerrno>
#include <cstring>
#include <cups/cups.h>
#include <memory>
#include <string>

namespace platform::cups {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

struct DestInfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using DestInfo = std::unique_ptr<cups_dinfo_t, DestInfoFree>;

// Every destination of cupsGetDests2, freed together.
class DestList {
public:
    DestList() = default;
    DestList(int count, cups_dest_t* dests) : m_count(count), m_dests(dests) {}
    DestList(DestList&& other) noexcept : m_count(other.m_count), m_dests(other.m_dests) { other.m_count = 0; other.m_dests = nullptr; }
    DestList(const DestList&) = delete;
    DestList& operator=(const DestList&) = delete;
    DestList& operator=(DestList&&) = delete;
    ~DestList() { cupsFreeDests(m_count, m_dests); }

    int count() const { return m_count; }
    cups_dest_t* data() const { return m_dests; }
    cups_dest_t* begin() const { return m_dests; }
    cups_dest_t* end() const { return m_dests + m_count; }

private:
    int m_count = 0;
    cups_dest_t* m_dests = nullptr;
};

// The print system's text for its last error on this thread.
inline std::string last_error_text()
{
    const char* text = cupsLastErrorString();
    return text && *text ? text : ippErrorString(cupsLastError());
}

// A connection to the configured print server (CUPS_SERVER, client.conf, else the local one).
// cupsConnectDest would follow the queue's own URI, which names localhost:631 even when the server
// is reached through a socket; talking to cupsServer() reaches the queue wherever the server is.
inline util::Result<Http> connect_to_server(int timeout_ms = 30000)
{
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeout_ms, nullptr);
    if (!http)
        return util::Result<Http>::failure("Cannot reach the print server " + std::string(cupsServer()) + ": " + std::strerror(errno));
    return Http(http);
}

// All destinations the print system knows for this user (local queues, lpoptions, discovered ones).
util::Result<DestList> get_dests(http_t* http);

// A connection to the server together with the destinations it gave.
struct ServerDests {
    Http http;
    DestList dests;
};
util::Result<ServerDests> connect_and_get_dests();

} // namespace platform::cups
