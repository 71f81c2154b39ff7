/*
 * Checks where the platform layer finds the user's folders by overriding the environment variables
 * it reads and comparing the answers. The overrides last for a scope, so their order within a test
 * decides which fallback is reached. Names in Devanagari show that the values survive the
 * conversion between wide and UTF-8 text.
 */
#include "platform/folders.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

using namespace kltest::win;

namespace {

const std::string DEVANAGARI = "\xE0\xA4\xB0\xE0\xA4\xBE\xE0\xA4\xAE"; // राम

} // namespace

TEST(WinFolders, ApplicationDataIsAppdataElseTheHomeFolder)
{
    ScratchFolder folder("appdata");
    std::string roaming = folder / ("Roaming " + DEVANAGARI);
    {
        // The inner scope ends this override before the fallback to the home folder is tested.
        ScopedEnv appdata(L"APPDATA", roaming);
        EXPECT_EQ(platform::appdata_folder().value(), roaming);
    }
    ScopedEnv appdata(L"APPDATA", std::nullopt);
    ScopedEnv profile(L"USERPROFILE", folder / DEVANAGARI);
    EXPECT_EQ(platform::appdata_folder().value(), folder / DEVANAGARI);
    EXPECT_EQ(platform::home_folder().value(), folder / DEVANAGARI);
    // An empty APPDATA counts as absent, so the answer is still the profile folder.
    ScopedEnv empty(L"APPDATA", "");
    EXPECT_EQ(platform::appdata_folder().value(), folder / DEVANAGARI);
}

TEST(WinFolders, TheTemporaryFolderFollowsTmpWithoutItsLastBackslash)
{
    ScratchFolder folder("temp");
    std::string temp = folder / DEVANAGARI;
    CreateDirectoryW(widen(temp).c_str(), nullptr);
    // Set with a trailing backslash, while the expected answer has none.
    ScopedEnv tmp(L"TMP", temp + "\\");
    EXPECT_EQ(platform::temp_folder(), temp);
}

TEST(WinFolders, TheCacheIsTheLocalApplicationData)
{
    ScratchFolder folder("local");
    {
        ScopedEnv local(L"LOCALAPPDATA", folder.path());
        EXPECT_EQ(platform::cache_folder().value(), folder.path());
    }
    // A relative value would depend on where we were started: the system's own folder is used.
    ScopedEnv relative(L"LOCALAPPDATA", "relative\\cache");
    auto cache = platform::cache_folder();
    ASSERT_TRUE(cache.ok()) << cache.message();
    // The system's own folder differs between machines, so the test asserts just that the relative
    // value was not taken.
    EXPECT_NE(*cache, "relative\\cache");
}

TEST(WinFolders, TheExecutableIsThisProgram)
{
    auto path = platform::executable_path();
    ASSERT_TRUE(path.ok());
    EXPECT_TRUE(path->ends_with(".exe"));
    EXPECT_TRUE(exists(*path));
}
