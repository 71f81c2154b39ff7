// The print system's side of the shell actions: printing a file on the default printer, and a
// queue's settings as the print server's page for it.
#include "platform/cups/connection.hpp"
#include "platform/shell.hpp"

#include <cctype>
#include <cstdio>

namespace platform {

namespace {

std::string percent_encode(std::string_view text)
{
    std::string encoded;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += c;
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            encoded += escape;
        }
    }
    return encoded;
}

} // namespace

std::string printer_web_page(std::string_view printer_name)
{
    // A server reached through a local socket serves its web pages on localhost.
    std::string host = cupsServer();
    if (host.empty() || host.front() == '/')
        host = "localhost";
    else if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(ippPort()) + "/printers/" + percent_encode(printer_name);
}

// The print server's own page for the queue is where its settings are made.
util::Status open_printer_preferences(std::string_view printer_name)
{
    if (printer_name.empty())
        return util::Status::failure("No printer is named.");
    return open_url(printer_web_page(printer_name));
}

util::Result<int> shell_print_file(const std::string& path)
{
    auto server = cups::connect_and_get_dests();
    if (!server)
        return server.error();
    cups_dest_t* dest = cupsGetDest(nullptr, nullptr, server->dests.count(), server->dests.data());
    if (!dest)
        return util::Result<int>::failure("There is no default printer.");
    auto slash = path.find_last_of('/');
    std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
    // The server recognises the file's type itself, as the shell's print verb would.
    int job = cupsPrintFile2(server->http.get(), dest->name, path.c_str(), title.c_str(), dest->num_options, dest->options);
    if (job <= 0)
        return util::Result<int>::failure(cups::last_error_text());
    return job;
}

} // namespace platform
