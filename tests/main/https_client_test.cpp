// The HTTPS client against a real TLS server on localhost with a certificate authority of the test's own.
#include "https_test_server.hpp"
#include "net/https_client.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace {

using testing_support::HttpsTestServer;
using namespace std::chrono_literals;

// The base's SetUp fails a test before its body when the server is not running, so the bodies can
// call `url()` and `port()` without checking that the ports are there.
class HttpsClientTest : public testing_support::HttpsServerTest {};

TEST_F(HttpsClientTest, PostsTheFieldsFormEncodedWithTheHeadersGiven)
{
    // The second value holds what form encoding must change: the space becomes +, & becomes %26, =
    // becomes %3D, and the two UTF-8 bytes of é become %C3%A9. The fields keep their order, so the
    // body can be compared as one string.
    auto reply = net::post_form(server().url("/echo"), { { "action", "check_update" }, { "name", "a b&c=é" } },
        { { "User-Agent", "Kestrolane-test" }, { "Accept", "application/json" } }, 5s, server().tls());
    ASSERT_TRUE(reply.ok()) << reply.message();
    EXPECT_EQ(reply->status, 200);
    auto seen = nlohmann::json::parse(reply->body);
    EXPECT_EQ(seen["method"], "POST");
    EXPECT_EQ(seen["content_type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(seen["body"], "action=check_update&name=a+b%26c%3D%C3%A9");
    EXPECT_EQ(seen["user_agent"], "Kestrolane-test");
    EXPECT_EQ(seen["accept"], "application/json");
}

TEST_F(HttpsClientTest, AnErrorStatusIsAReplyAndARedirectIsNotFollowed)
{
    // ok() tells only that a reply came back; a status of 500 is for the caller to read.
    auto error = net::post_form(server().reply_url(500, "broken"), {}, {}, 5s, server().tls());
    ASSERT_TRUE(error.ok()) << error.message();
    EXPECT_EQ(error->status, 500);
    EXPECT_EQ(error->body, "broken");

    // The target is this same trusted server, so a followed redirect would succeed and log `/echo`
    // last. The log ending in `/redirect/` proves that no second request went out.
    std::string target = server().url("/echo");
    auto redirect = net::post_form(server().url("/redirect/" + testing_support::base64url(target)), {}, {}, 5s, server().tls());
    ASSERT_TRUE(redirect.ok()) << redirect.message();
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(server().requests().back().rfind("/redirect/", 0), 0u) << "the redirect was followed";
}

TEST_F(HttpsClientTest, RefusesServersItCannotTrustAndAddressesThatAreNotHttps)
{
    struct Case {
        const char* what;
        std::string url;
    };
    const Case cases[] = {
        { "certificate of another authority", server().url("/echo", HttpsTestServer::Listener::OtherAuthority) },
        { "certificate for another host name", server().url("/echo", HttpsTestServer::Listener::OtherName) },
        { "plain http", "http://127.0.0.1:" + std::to_string(server().port(HttpsTestServer::Listener::Trusted)) + "/echo" },
        { "another scheme", "ftp://127.0.0.1/echo" },
        { "no host", "https://" },
        { "empty", "" },
    };
    // The server and its log are shared by the whole test process, so only the growth of the count
    // says something about these cases. A failed reply alone would not show that nothing was sent.
    std::size_t requests_before = server().requests().size();
    for (const Case& c : cases) {
        auto reply = net::post_form(c.url, { { "action", "check_update" } }, {}, 5s, server().tls());
        EXPECT_FALSE(reply.ok()) << c.what;
    }
    EXPECT_EQ(server().requests().size(), requests_before) << "a request reached the server";
}

TEST_F(HttpsClientTest, WithoutTheTestAuthorityTheSystemStoreDoesNotTrustTheServer)
{
    if (testing_support::runs_under_wine())
        GTEST_SKIP() << "wine's Schannel accepts a certificate of an unknown authority when it checks against the system "
                        "store; Windows refuses it there";
    auto reply = net::post_form(server().url("/echo"), {}, {}, 5s);
    EXPECT_FALSE(reply.ok());
}

TEST_F(HttpsClientTest, TheAuthorityFileAloneIsTrusted)
{
    // Never the system's store instead, nor beside it: under wine that store would trust the
    // test's server. The other authority's file does trust its own listener.
    auto other = net::post_form(server().url("/echo", HttpsTestServer::Listener::OtherAuthority), {}, {}, 5s, server().other_authority_tls());
    EXPECT_TRUE(other.ok()) << other.message();
    const std::string missing = server().tls().ca_bundle_file + ".missing";
    const std::string not_a_certificate = server().tls().ca_bundle_file + ".text";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loop reads it. The third file is a valid certificate, just not of the authority that signed
    // this listener.
    std::ofstream(not_a_certificate) << "not a certificate\n";
    for (const std::string& file : { missing, not_a_certificate, server().other_authority_tls().ca_bundle_file }) {
        auto reply = net::post_form(server().url("/echo"), {}, {}, 5s, net::TlsOptions { file });
        EXPECT_FALSE(reply.ok()) << file;
    }
}

TEST_F(HttpsClientTest, ABodyOverTheBoundIsRefused)
{
    auto reply = net::post_form(server().url("/big"), {}, {}, 5s, server().tls());
    ASSERT_FALSE(reply.ok());
    // The text tells a refusal for size from any other failure, such as the 5 second limit running
    // out.
    EXPECT_NE(reply.message().find("larger than"), std::string::npos) << reply.message();
}

TEST_F(HttpsClientTest, AHeaderCannotCarryALineBreak)
{
    // Sent as it stands, the CR LF would end the Accept line and make `X-Injected: 1` a header of
    // its own.
    auto reply = net::post_form(server().url("/echo"), {}, { { "Accept", "text/plain\r\nX-Injected: 1" } }, 5s, server().tls());
    EXPECT_FALSE(reply.ok());
}

} // namespace
