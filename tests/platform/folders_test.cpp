/*
 * Checks how the platform layer finds the application data folder, the temporary folder and the
 * running program's own path. The folder tests set the environment through scoped guards, so each
 * row or block sees just the values it names, and then compare the returned path.
 */
#include "platform/folders.hpp"
#include "test_helpers.hpp"

#include <gtest/gtest.h>
#include <pwd.h>

using kltest::ScopedEnv;

TEST(Folders, AppdataFallsBackToHomeThenToTheAccount)
{
    passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    struct Case {
        std::optional<std::string> appdata, home;
        std::string expected;
    };
    // An empty variable counts as unset: APPDATA "" with HOME /home/me gives /home/me, and two
    // empty values fall through to the account's pw_dir.
    const Case cases[] = {
        { "/data/roaming", "/home/me", "/data/roaming" },
        { "", "/home/me", "/home/me" },
        { std::nullopt, "/home/me", "/home/me" },
        { std::nullopt, std::nullopt, account->pw_dir },
        { "", "", account->pw_dir },
    };
    for (const auto& c : cases) {
        ScopedEnv appdata("APPDATA", c.appdata);
        ScopedEnv home("HOME", c.home);
        auto folder = platform::appdata_folder();
        ASSERT_TRUE(folder.ok()) << folder.message();
        EXPECT_EQ(*folder, c.expected);
    }
}

TEST(Folders, TempFolderIsTmpdirElseTmp)
{
    {
        ScopedEnv tmpdir("TMPDIR", "/var/tmp/mine");
        EXPECT_EQ(platform::temp_folder(), "/var/tmp/mine");
    }
    ScopedEnv tmpdir("TMPDIR", "");
    EXPECT_EQ(platform::temp_folder(), "/tmp");
}

TEST(Folders, ExecutablePathNamesThisTestProgram)
{
    auto path = platform::executable_path();
    ASSERT_TRUE(path.ok()) << path.message();
    // Ties the test to the binary's name.
    EXPECT_EQ(std::filesystem::path(*path).filename(), "platform_tests");
    EXPECT_TRUE(std::filesystem::exists(*path));
}
