#include "platform/shell.hpp"
#include "platform/spawn.hpp"
#include "test_helpers.hpp"

#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using kltest::ScopedEnv;
using kltest::ScratchFolder;

namespace {

// A stand-in xdg-open early in PATH that records each argument it receives on a line of its own.
class FakeBrowser {
public:
    FakeBrowser()
    {
        std::string script = bin.path() + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << record << ".part\"\n"
                              << "mv \"" << record << ".part\" \"" << record << "\"\n";
        chmod(script.c_str(), 0755);
    }

    // The arguments of the one call, waiting for the detached process to write them.
    std::vector<std::string> arguments() const
    {
        for (int i = 0; i < 600 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(record);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    ScratchFolder bin { "fake-browser" };
    std::string record = bin.path() + "/args";
    ScopedEnv path { "PATH", bin.path() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") };
};

int children_of_this_process()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string content((std::istreambuf_iterator<char>(stat)), {});
        auto close = content.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(content.substr(close + 2));
        char state = 0;
        long parent = 0;
        fields >> state >> parent;
        count += parent == getpid();
    }
    return count;
}

} // namespace

TEST(OpenUrl, OnlyWebAddressesAreOpened)
{
    FakeBrowser browser;
    for (const char* url : { "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "--help", "https://",
             "http://exa mple.com/", "https://example.com/\nrm", "" }) {
        EXPECT_FALSE(platform::open_url(url).ok()) << url;
    }
    EXPECT_FALSE(std::filesystem::exists(browser.record));
}

TEST(OpenUrl, TheAddressReachesTheBrowserAsOneUnchangedArgument)
{
    FakeBrowser browser;
    ScratchFolder trap("url-trap");
    std::string url = "HTTPS://example.com/get?a=1&b=$(touch${IFS}" + trap.path() + "/owned);'\"`id`";
    ASSERT_TRUE(platform::open_url(url).ok());
    EXPECT_EQ(browser.arguments(), std::vector<std::string> { url });
    EXPECT_FALSE(std::filesystem::exists(trap / "owned"));
}

TEST(PrinterPreferences, OpensTheQueuePageWithTheNameEncoded)
{
    FakeBrowser browser;
    ScopedEnv server("CUPS_SERVER", "/run/nowhere/cups.sock");
    // The print library keeps its server per thread; a fresh thread reads the variable anew.
    std::string page;
    util::Status opened;
    std::thread([&] {
        page = platform::printer_web_page("Office Laser & Co/2");
        opened = platform::open_printer_preferences("Office Laser & Co/2");
    }).join();
    EXPECT_EQ(page, "http://localhost:631/printers/Office%20Laser%20%26%20Co%2F2");
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(browser.arguments(), std::vector<std::string> { page });
    EXPECT_FALSE(platform::open_printer_preferences("").ok());
}

TEST(SpawnDetached, ReportsAMissingProgramAndLeavesNoZombie)
{
    EXPECT_FALSE(platform::spawn_detached({ "kestrolane-no-such-program" }).ok());
    EXPECT_FALSE(platform::spawn_detached({}).ok());

    ASSERT_TRUE(platform::spawn_detached({ "true" }).ok());
    // The reaper thread collects the child; until it has, the child shows in /proc as ours
    // (running or a zombie). We never wait for it ourselves, so only the reaper can make it go.
    bool gone = false;
    for (int i = 0; i < 600 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gone = children_of_this_process() == 0;
    }
    EXPECT_TRUE(gone);
}
