// The version check: the server address, the reading of replies, the whole check against a real
// HTTPS server on 127.0.0.1, and the dashboard's banner under Xvfb.
#include "https_test_server.hpp"
#include "main/update_banner.hpp"
#include "main/version_check.hpp"
#include "tk_harness.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using kestrolane::ConfigRecord;
using kestrolane::UpdateOffer;
using testing_support::HttpsTestServer;

// The configuration is handed over as a function so that it is read only when the environment
// gives no address. Each case therefore checks two things: the address chosen, and whether that
// function was called.
TEST(ResolveApiUrl, EnvironmentThenConfigurationThenNoServerAtAll)
{
    EXPECT_STREQ(kestrolane::DEFAULT_API_URL, "") << "no built-in server";
    struct Case {
        const char* what;
        const char* env;
        // A null pointer stands for a variable that is not set; an empty or blank text must lead
        // to the same result, a look into the configuration.
        const char* config_json;
        std::string expected;
        bool config_read;
    };
    // Values that cannot give an address (a number, an array, blanks) fall back to the default
    // without an error. In the case with wide spaces, the plain string already holds the
    // characters, while the raw string leaves its escapes for the JSON reader to decode; both must
    // be trimmed.
    const Case cases[] = {
        { "environment, trimmed", "  https://env.example/api \t", R"({"api_url": "https://config.example"})", "https://env.example/api", false },
        { "blank environment: configuration, trimmed", "   ", R"({"api_url": " https://config.example "})", "https://config.example", true },
        { "unset environment", nullptr, R"({"api_url": "https://config.example"})", "https://config.example", true },
        { "neither", nullptr, R"({})", kestrolane::DEFAULT_API_URL, true },
        { "blank configuration value", "", R"({"api_url": "  "})", kestrolane::DEFAULT_API_URL, true },
        { "environment of no-break and ideographic spaces", "\u00a0\u3000", R"({"api_url": "\u3000https://config.example\u00a0"})", "https://config.example", true },
        { "configuration value not text", nullptr, R"({"api_url": 42})", kestrolane::DEFAULT_API_URL, true },
        { "configuration not an object", nullptr, R"(["https://config.example"])", kestrolane::DEFAULT_API_URL, true },
    };
    for (const Case& c : cases) {
        bool read = false;
        std::string url = kestrolane::resolve_api_url(c.env, [&] {
            read = true;
            return ConfigRecord::parse(c.config_json);
        });
        EXPECT_EQ(url, c.expected) << c.what;
        EXPECT_EQ(read, c.config_read) << c.what;
    }
}

// The version is compared as text with the program's own, 2.0.0 in these cases, and not by order.
// So 1.9.0 is offered although it is older, and " 2.0.0" is offered because of its blank.
TEST(ParseUpdateReply, OffersOnlyANamedOtherVersionOfASuccessfulReply)
{
    struct Case {
        const char* what;
        std::string body;
        std::optional<UpdateOffer> expected;
    };
    const UpdateOffer newer { "2.1.0", "https://downloads.example/kl.exe" };
    const std::string newer_json = R"({"status": "success", "latest_version": "2.1.0", "download_url": "https://downloads.example/kl.exe"})";
    // A missing version gives no offer, but a version that is there and not text is turned into
    // text: 2.1 becomes "2.1" and null becomes "null". A missing download address leaves an offer
    // with an empty one, whereas an address that is not text or not https drops the whole offer.
    // The case of two objects fails because the cut from the first "{" to the last "}" takes in
    // both.
    const Case cases[] = {
        { "newer version", newer_json, newer },
        { "same version", R"({"status": "success", "latest_version": "2.0.0"})", std::nullopt },
        { "older version", R"({"status": "success", "latest_version": "1.9.0"})", UpdateOffer { "1.9.0", "" } },
        { "version with a leading blank", R"({"status": "success", "latest_version": " 2.0.0"})", UpdateOffer { " 2.0.0", "" } },
        { "wrapped in other text", "Warning: cache stale\n" + newer_json + "\n<!-- served by edge-3 -->", newer },
        { "white space around", " \r\n\t" + newer_json + "\n\n", newer },
        { "two objects", R"({"status": "success", "latest_version": "2.1.0"} {"more": 1})", std::nullopt },
        { "braces the wrong way round", "} status success {", std::nullopt },
        { "array", "[1, 2, 3]", std::nullopt },
        { "number", "3", std::nullopt },
        { "no JSON", "<html>502 Bad Gateway</html>", std::nullopt },
        { "empty", "", std::nullopt },
        { "status with a capital", R"({"status": "Success", "latest_version": "2.1.0"})", std::nullopt },
        { "no status", R"({"latest_version": "2.1.0"})", std::nullopt },
        { "status not text", R"({"status": true, "latest_version": "2.1.0"})", std::nullopt },
        { "no version", R"({"status": "success", "download_url": "https://downloads.example/kl.exe"})", std::nullopt },
        { "version a number", R"({"status": "success", "latest_version": 2.1})", UpdateOffer { "2.1", "" } },
        { "version a whole number", R"({"status": "success", "latest_version": 3})", UpdateOffer { "3", "" } },
        { "version null", R"({"status": "success", "latest_version": null})", UpdateOffer { "null", "" } },
        { "no version", R"({"status": "success", "download_url": "https://downloads.example/kl.exe"})", std::nullopt },
        { "no download address", R"({"status": "success", "latest_version": "2.1.0"})", UpdateOffer { "2.1.0", "" } },
        { "plain http download", R"({"status": "success", "latest_version": "2.1.0", "download_url": "http://downloads.example/kl.exe"})", std::nullopt },
        { "other scheme download", R"({"status": "success", "latest_version": "2.1.0", "download_url": "file:///etc/passwd"})", std::nullopt },
        { "download not text", R"({"status": "success", "latest_version": "2.1.0", "download_url": 7})", std::nullopt },
    };
    for (const Case& c : cases) {
        std::optional<UpdateOffer> offer = kestrolane::parse_update_reply(c.body);
        // Must stop the test on a mismatch: the lines below read both values, and c.expected would
        // be empty if only the reply gave an offer.
        ASSERT_EQ(offer.has_value(), c.expected.has_value()) << c.what;
        if (offer) {
            EXPECT_EQ(offer->latest_version, c.expected->latest_version) << c.what;
            EXPECT_EQ(offer->download_url, c.expected->download_url) << c.what;
        }
    }
}

TEST(CleanJsonResponse, NamesTheFirstHundredCharactersOfTheTrimmedText)
{
    // Trimmed, this is 60 + 1 + 80 = 141 characters. The message keeps 100 of them: 60 x, the ü
    // and 39 y. The ü takes two bytes in UTF-8, so a cut by bytes would leave only 38 y.
    std::string junk = "  " + std::string(60, 'x') + "ü" + std::string(80, 'y') + "  ";
    auto value = kestrolane::clean_json_response(junk);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.message(), "Invalid JSON data: " + std::string(60, 'x') + "ü" + std::string(39, 'y'));

    // Text before the first "{" and after the last "}" is dropped, so a notice printed ahead of
    // the reply does not spoil it.
    auto wrapped = kestrolane::clean_json_response("PHP Notice: x\n{\"a\": [1, 2]}\ntrailer");
    ASSERT_TRUE(wrapped.ok()) << wrapped.message();
    EXPECT_EQ(*wrapped, ConfigRecord::parse(R"({"a": [1, 2]})"));

    // Only both braces mark out an object: a text holding one of them alone is read as it is.
    for (const char* text : { R"("a { alone")", R"(["a } alone"])" }) {
        auto whole = kestrolane::clean_json_response(text);
        ASSERT_TRUE(whole.ok()) << text;
        EXPECT_EQ(*whole, ConfigRecord::parse(text)) << text;
    }
    // A last "}" before the first "{" fails, even where the whole text would read as JSON.
    auto reversed = kestrolane::clean_json_response(R"("}{")");
    ASSERT_FALSE(reversed.ok());
    EXPECT_EQ(reversed.message(), R"(Invalid JSON data: "}{")");
}

class VersionCheckTest : public testing_support::HttpsServerTest {};

TEST_F(VersionCheckTest, TheRequestIsAFormPostOfCheckUpdateWithTheFixedHeaders)
{
    // The /echo page answers with a JSON object of what it received, so the checks below judge the
    // request as it arrived and not as it was built.
    auto reply = kestrolane::safe_api_call(server().url("/echo"), { { "action", "check_update" } }, std::chrono::seconds(5), server().tls());
    ASSERT_TRUE(reply.ok()) << reply.message();
    auto seen = ConfigRecord::parse(reply->body);
    EXPECT_EQ(seen["method"], "POST");
    EXPECT_EQ(seen["content_type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(seen["body"], "action=check_update");
    // Relies on the user agent being the first entry of REQ_HEADERS(); putting another header
    // before it fails this check.
    EXPECT_EQ(seen["user_agent"], kestrolane::REQ_HEADERS().at(0).second);
    EXPECT_EQ(seen["accept"], "application/json");
}

// Runs the whole way from address to offer. Every kind of failure ends in the same empty result,
// so a caller cannot tell a refused connection from a reply without news.
TEST_F(VersionCheckTest, OffersWhatTheServerNamesAndNothingWhenItCannotBeTrusted)
{
    const std::string newer = R"({"status": "success", "latest_version": "2.1.0", "download_url": "https://downloads.example/kl.exe"})";
    struct Case {
        const char* what;
        std::string url;
        std::optional<std::string> version;
    };
    // The HTTP status does not decide: a 500 whose body holds a good offer still counts. Both
    // certificate cases serve the same body as the first case, so only the certificate can be the
    // cause when nothing is offered.
    const Case cases[] = {
        { "newer version", server().reply_url(200, newer), "2.1.0" },
        { "server error with an offer", server().reply_url(500, R"({"status": "success", "latest_version": "3.0.0"})"), "3.0.0" },
        { "same version", server().reply_url(200, R"({"status": "success", "latest_version": "2.0.0"})"), std::nullopt },
        { "bad JSON", server().reply_url(200, "{status: success"), std::nullopt },
        { "no version", server().reply_url(200, R"({"status": "success"})"), std::nullopt },
        { "not found", server().url("/nothing-here"), std::nullopt },
        { "certificate of another authority", server().reply_url(200, newer, HttpsTestServer::Listener::OtherAuthority), std::nullopt },
        { "certificate for another name", server().reply_url(200, newer, HttpsTestServer::Listener::OtherName), std::nullopt },
        { "nothing listening", "https://127.0.0.1:1/", std::nullopt },
    };
    for (const Case& c : cases) {
        std::optional<UpdateOffer> offer = kestrolane::check_for_update(c.url, server().tls());
        ASSERT_EQ(offer.has_value(), c.version.has_value()) << c.what;
        if (offer) {
            EXPECT_EQ(offer->latest_version, *c.version) << c.what;
        }
    }
}

TEST_F(VersionCheckTest, AnAddressThatIsNotHttpsIsNeverAsked)
{
    // Compared with the count afterwards, so requests made by earlier tests do not matter.
    std::size_t before = server().requests().size();
    std::string plain = "http://127.0.0.1:" + std::to_string(server().port(HttpsTestServer::Listener::Trusted)) + "/echo";
    // Empty and blank addresses are refused in the same way as plain http, which is what lets an
    // unset server address pass through without a special case.
    for (const std::string& url : { plain, std::string(), std::string("   ") })
        EXPECT_FALSE(kestrolane::check_for_update(url, server().tls()).has_value()) << url;
    EXPECT_EQ(server().requests().size(), before);
}

TEST_F(VersionCheckTest, AServerThatDoesNotAnswerInTimeOffersNothing)
{
    // No time limit is passed here, so the one inside check_for_update applies and this test can
    // last as long as that limit.
    EXPECT_FALSE(kestrolane::check_for_update(server().url("/slow"), server().tls()).has_value());
}

// Gives each test an empty strip to hold the banner and a list in place of a browser, so that
// clicks can be counted without opening anything.
class UpdateBannerTest : public testing_support::TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        // A skip in the base SetUp only leaves that function. Without this check the frame would
        // still be made in a test that is already skipped.
        if (IsSkipped())
            return;
        strip = tk::Frame(host(), { { "-bg", "#0f172a" }, { "-width", 900 }, { "-height", 10 } });
        strip.pack({ { "-fill", "x" } });
    }
    // The opener refers to this fixture, so it must not be called after the test ends. The address
    // arrives as a view, and emplace_back makes a string of its own from it.
    kestrolane::UrlOpener recorder()
    {
        return [this](std::string_view url) {
            opened.emplace_back(url);
            return util::Status();
        };
    }
    // Runs the event loop until the scheduled check has fired and finished (it runs on this thread).
    static void wait_for(const tk::Timer& check)
    {
        // At most 20000 / 50 = 400 rounds, about 20 seconds of waiting. The check blocks this
        // thread while it runs, and that time is not counted: a round adds 50 however long it
        // took.
        for (int waited = 0; check.pending() && waited < 20000; waited += 50)
            testing_support::pump_for(50);
        testing_support::pump();
        // A failure here leaves only wait_for; the calling test goes on with its own checks.
        ASSERT_FALSE(check.pending());
    }
    tk::Frame strip;
    // The addresses in the order they were opened, one entry a click.
    std::vector<std::string> opened;
};

TEST_F(UpdateBannerTest, ShowsTheVersionAndOpensTheDownloadAddressOnEachClick)
{
    tk::Button banner = kestrolane::show_update_banner(strip, { "2.1.0", "https://downloads.example/kl.exe" }, recorder());
    testing_support::pump();
    ASSERT_FALSE(banner.empty());
    EXPECT_EQ(banner.cget("-text"), "🚀 NEW UPDATE AVAILABLE (v2.1.0) - CLICK HERE TO UPDATE 🚀");
    EXPECT_EQ(banner.cget("-bg"), "#f59e0b");
    EXPECT_EQ(banner.cget("-fg"), "#0f172a");
    EXPECT_EQ(banner.cget("-relief"), "flat");
    EXPECT_EQ(banner.cget("-cursor"), "hand2");
    // The first list holds options of the button, the second those of its packing. So 6 is the
    // space inside the button above and below its text, while "5 10" leaves 5 above the button and
    // 10 below it.
    testing_support::expect_look(banner, "banner", { { "-font", "11 bold" }, { "-pady", "6" } },
        { { "-fill", "x" }, { "-padx", "50" }, { "-pady", "5 10" } });
    EXPECT_TRUE(banner.is_viewable());
    testing_support::save_screenshot(host(), "update_banner");
    // Two clicks must give two entries: the banner neither disables itself nor remembers that the
    // page was opened.
    banner.invoke();
    banner.invoke();
    EXPECT_EQ(opened, (std::vector<std::string> { "https://downloads.example/kl.exe", "https://downloads.example/kl.exe" }));
    EXPECT_TRUE(banner.exists()) << "the banner stays after a click";
}

// The counterpart of a reply that names a version but no download address: the banner is still
// shown, and the empty address never reaches the opener.
TEST_F(UpdateBannerTest, WithoutADownloadAddressAClickOpensNothing)
{
    tk::Button banner = kestrolane::show_update_banner(strip, { "2.1.0", "" }, recorder());
    ASSERT_FALSE(banner.empty());
    banner.invoke();
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdateBannerTest, AStripThatIsGoneGetsNoBanner)
{
    // The check finishes some time after it was scheduled, and the window may be closed by then.
    // The variable still names the strip although the widget is gone, so show_update_banner has to
    // find that out itself and return an empty button.
    strip.destroy();
    EXPECT_TRUE(kestrolane::show_update_banner(strip, { "2.1.0", "https://downloads.example/kl.exe" }, recorder()).empty());
}

TEST_F(UpdateBannerTest, TheScheduledCheckPutsTheServersOfferIntoTheStrip)
{
    // This fixture does not come from the server's own, so the test fetches the shared server and
    // has to make sure that it runs.
    HttpsTestServer& server = HttpsTestServer::instance();
    ASSERT_TRUE(server.running()) << server.failure();
    std::string url = server.reply_url(200, R"({"status": "success", "latest_version": "2.1.0", "download_url": "https://downloads.example/kl.exe"})");
    // The full path in one test: the timer fires, the server is asked, its reply becomes an offer,
    // and the callback puts the banner into the strip. The callback uses the fixture, so the test
    // waits for the check before it ends.
    tk::Timer check = kestrolane::schedule_version_check(host(), url, [this](const UpdateOffer& offer) {
        kestrolane::show_update_banner(strip, offer, recorder());
    }, server.tls());
    wait_for(check);
    tk::Widget banner = testing_support::find_by_text(strip, "🚀 NEW UPDATE AVAILABLE (v2.1.0) - CLICK HERE TO UPDATE 🚀");
    ASSERT_FALSE(banner.empty());
    testing_support::press(strip, "🚀 NEW UPDATE AVAILABLE (v2.1.0) - CLICK HERE TO UPDATE 🚀");
    EXPECT_EQ(opened, (std::vector<std::string> { "https://downloads.example/kl.exe" }));
    EXPECT_TRUE(dialogs().calls().empty());
}

TEST_F(UpdateBannerTest, WithoutAConfiguredServerTheCheckAsksNothingOfTheNetwork)
{
    // Neither the environment nor the configuration names a server here, so the check is scheduled
    // with the default address, as in a program that was never configured.
    std::string url = kestrolane::resolve_api_url(nullptr, [] { return ConfigRecord::object(); });
    // Attempts are counted below the check itself, so a request that failed would show up too,
    // which the callback alone could not tell.
    std::uint64_t before = net::network_attempts();
    bool called = false;
    tk::Timer check = kestrolane::schedule_version_check(host(), url, [&](const UpdateOffer&) { called = true; });
    wait_for(check);
    EXPECT_EQ(net::network_attempts(), before) << "no request, no name lookup";
    EXPECT_FALSE(called);
    EXPECT_TRUE(strip.children().empty());

    // The seam sees a real attempt: an address that refuses at once.
    EXPECT_FALSE(kestrolane::check_for_update("https://127.0.0.1:1/none").has_value());
    // Exactly one more, so a refused connection is not tried again. It also shows that the equal
    // counts above were not due to a counter that stands still.
    EXPECT_EQ(net::network_attempts(), before + 1);
}

TEST_F(UpdateBannerTest, AFailedCheckShowsNothingAtAll)
{
    HttpsTestServer& server = HttpsTestServer::instance();
    ASSERT_TRUE(server.running()) << server.failure();
    bool called = false;
    std::string url = server.reply_url(200, "<html>maintenance</html>");
    tk::Timer check = kestrolane::schedule_version_check(host(), url, [&](const UpdateOffer&) { called = true; }, server.tls());
    wait_for(check);
    // A check that never ran would also show nothing and pass the tests below. So the last request
    // the server saw must be the path of this very reply, cut from the address at "/reply/".
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(url.substr(url.find("/reply/")), server.requests().back()) << "the check did not run";
    EXPECT_FALSE(called);
    EXPECT_TRUE(strip.children().empty());
    EXPECT_TRUE(dialogs().calls().empty());
}

} // namespace
