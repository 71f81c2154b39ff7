#include "platform/printers.hpp"
#include "platform/cups/connection.hpp"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace cups {

util::Result<DestList> get_dests(http_t* http)
{
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(http, &dests);
    DestList list(count, dests);
    // No queue at all is answered with not-found; that is an empty list, not a failure.
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        return util::Result<DestList>::failure(last_error_text());
    return list;
}

util::Result<ServerDests> connect_and_get_dests()
{
    auto http = connect_to_server();
    if (!http)
        return http.error();
    auto dests = get_dests(http->get());
    if (!dests)
        return dests.error();
    return ServerDests { std::move(*http), std::move(*dests) };
}

} // namespace cups

namespace {

bool is_local_queue(const cups_dest_t& dest)
{
    if (dest.instance)
        return false;
    const char* type = cupsGetOption("printer-type", dest.num_options, dest.options);
    if (!type)
        return false; // only what the server itself reports carries a type
    auto bits = std::strtoul(type, nullptr, 10);
    return (bits & (CUPS_PRINTER_REMOTE | CUPS_PRINTER_DISCOVERED)) == 0;
}

} // namespace

bool printer_support()
{
    const char* off = std::getenv(NO_PRINTER_SUPPORT_ENV);
    if (off && *off && std::strcmp(off, "0") != 0)
        return false;
    return cups::connect_to_server(5000).ok();
}

util::Result<std::vector<std::string>> list_printers()
{
    auto server = cups::connect_and_get_dests();
    if (!server)
        return server.error();
    std::vector<std::string> names;
    for (const cups_dest_t& dest : server->dests) {
        if (is_local_queue(dest))
            names.emplace_back(dest.name);
    }
    return names;
}

util::Result<std::optional<std::string>> default_printer()
{
    auto server = cups::connect_and_get_dests();
    if (!server)
        return server.error();
    // cupsGetDest without a name gives the one marked default: the user's lpoptions choice
    // (or LPDEST / PRINTER), else the server's default.
    cups_dest_t* dest = cupsGetDest(nullptr, nullptr, server->dests.count(), server->dests.data());
    if (!dest)
        return std::optional<std::string>();
    return std::optional<std::string>(dest->name);
}

namespace {

// Writes this user's destinations back with `name` (or nothing, when null) marked as the default.
util::Status save_user_default(cups::ServerDests& server, const char* name)
{
    for (cups_dest_t& dest : server.dests)
        dest.is_default = name && !dest.instance && std::strcmp(name, dest.name) == 0;
    if (cupsSetDests2(server.http.get(), server.dests.count(), server.dests.data()) != 0)
        return util::Status::failure(std::string("Cannot save the default printer: ") + std::strerror(errno));
    return {};
}

} // namespace

util::Status set_default_printer(std::string_view name)
{
    if (name.empty())
        return util::Status::failure("No printer is named.");
    auto server = cups::connect_and_get_dests();
    if (!server)
        return server.error();
    std::string wanted(name);
    // Asked by name first so that an unknown printer is refused with the print system's own words.
    cups::Dest known(cupsGetNamedDest(server->http.get(), wanted.c_str(), nullptr));
    if (!known)
        return util::Status::failure(cups::last_error_text());
    bool found = false;
    for (const cups_dest_t& dest : server->dests)
        found = found || (!dest.instance && wanted == dest.name);
    if (!found)
        return util::Status::failure("The printer or class does not exist.");
    return save_user_default(*server, wanted.c_str());
}

util::Result<std::optional<std::string>> user_default_printer()
{
    auto server = cups::connect_and_get_dests();
    if (!server)
        return server.error();
    // The destination list marks the user's choice when there is one and the server's default
    // otherwise; cupsGetDefault2 names the server's alone. Where both agree the user has no choice
    // of their own that matters.
    cups_dest_t* marked = cupsGetDest(nullptr, nullptr, server->dests.count(), server->dests.data());
    if (!marked)
        return std::optional<std::string>();
    const char* server_default = cupsGetDefault2(server->http.get());
    if (server_default && std::strcmp(server_default, marked->name) == 0)
        return std::optional<std::string>();
    return std::optional<std::string>(marked->name);
}

util::Status restore_user_default_printer(const std::optional<std::string>& choice)
{
    if (choice)
        return set_default_printer(*choice);
    auto server = cups::connect_and_get_dests();
    if (!server)
        return server.error();
    return save_user_default(*server, nullptr);
}

} // namespace platform
