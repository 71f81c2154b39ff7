#pragma once
// A real HTTPS server on 127.0.0.1, reached as localhost, for the network tests: a certificate
// authority made for the test run, and three listeners of tests/support/https_test_server.py: one with a certificate of that
// authority, one whose certificate another authority signed, and one certified for another name.
#include "net/https_client.hpp"
#include "test_system.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class HttpsTestServer {
public:
    enum class Listener { Trusted = 0, OtherAuthority = 1, OtherName = 2 };

    // Started at first use, once per test process; stopped when the process ends.
    static HttpsTestServer& instance();
    ~HttpsTestServer();

    bool running() const { return m_server && m_ports.size() == 3; }
    const std::string& failure() const { return m_failure; }
    // Trusts only the test's own authority.
    net::TlsOptions tls() const { return { m_folder + "/ca.crt" }; }
    // Trusts only the other authority, which certified the OtherAuthority listener alone.
    net::TlsOptions other_authority_tls() const { return { m_folder + "/other-ca.crt" }; }

    // "https://localhost:<port><path>": by name, which every TLS library can match against a
    // certificate (Schannel cannot match an address).
    std::string url(const std::string& path, Listener listener = Listener::Trusted) const;
    // An address whose reply is `status` with `body`.
    std::string reply_url(int status, const std::string& body, Listener listener = Listener::Trusted) const;
    int port(Listener listener) const { return m_ports.at(static_cast<std::size_t>(listener)); }
    // The paths of the requests received so far, in order.
    std::vector<std::string> requests() const;

private:
    HttpsTestServer();
    bool make_certificates();
    bool start();

    std::string m_folder;
    std::string m_failure;
    std::unique_ptr<BackgroundChild> m_server;
    std::vector<int> m_ports;
};

std::string base64url(const std::string& bytes);

// Tests that talk to the server; a server that could not be started fails them.
class HttpsServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server().running())
            FAIL() << server().failure();
    }
    static HttpsTestServer& server() { return HttpsTestServer::instance(); }
};

} // namespace testing_support
