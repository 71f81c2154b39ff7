// The configuration store on POSIX files: modes, a save cut short by a full disk, links, $HOME.
#include "config_store_fixture.hpp"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace config_store_testing;

TEST_F(ConfigStoreTest, TheFirstSaveIsForTheOwnerAlone)
{
    ASSERT_TRUE(save_printer("Office Laser").ok());
    EXPECT_EQ(fs::status(config).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ConfigStoreTest, ASaveKeepsTheFilesModeAndASaveCutShortLeavesItAsItWas)
{
    // The modes are 0600, 0640 and 0644: a save that always applied the first-save mode would pass
    // the first and fail the other two.
    for (fs::perms mode : { fs::perms::owner_read | fs::perms::owner_write,
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read }) {
        write_bytes(config, "{}");
        fs::permissions(config, mode);
        ASSERT_TRUE(save_printer("Office").ok());
        EXPECT_EQ(fs::status(config).permissions(), mode);
    }

    // The disk fills up half-way (a file-size limit in a child that only saves): the old settings
    // stay whole and no ".tmp" is left.
    const std::string old_text = read_bytes(config);
    // The limit is set in a child process because it would otherwise hold for every later test
    // too.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the signal ignored, a write past the limit fails with an error instead of killing
        // the child.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit { 64, 64 };
        setrlimit(RLIMIT_FSIZE, &limit);
        // The 4096-character name cannot fit into 64 bytes. _exit reports the result without
        // running the exit handlers or flushing the buffers copied from the test program.
        _exit(kestrolane::write_config({ { "default_printer", std::string(4096, 'x') } }).ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Rules out a child killed by a signal, which would also leave the old file whole.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(read_bytes(config), old_text);
    EXPECT_FALSE(fs::exists(tmp_file()));
}


TEST_F(ConfigStoreTest, ALinkLeftAsTheTemporaryFileIsReplacedNotFollowed)
{
    fs::path victim = base / "victim.txt";
    write_bytes(victim, "keep me");
    // Opening the temporary path for writing in the ordinary way would follow this link and
    // overwrite the victim.
    fs::create_symlink(victim, tmp_file());
    ASSERT_TRUE(save_printer("Office").ok());
    EXPECT_EQ(read_bytes(victim), "keep me");
    EXPECT_EQ(read_bytes(config), "{\r\n  \"default_printer\": \"Office\"\r\n}");
    // Moving the link itself into place would make the config file a link to the victim.
    EXPECT_FALSE(fs::is_symlink(config));
}


TEST_F(ConfigStoreTest, AnEmptyAppdataMeansTheHomeFolderForEveryReader)
{
    fs::path home = base / "home";
    fs::create_directory(home);
    const char* old_home = std::getenv("HOME");
    // Copied before setenv runs, since that call may invalidate the pointer from getenv.
    std::string saved_home = old_home ? old_home : "";
    setenv("HOME", home.c_str(), 1);
    setenv("APPDATA", "", 1); // set, but empty
    // SetUp prepared the store under base, so it is prepared again for the new variables to count.
    ASSERT_TRUE(kestrolane::prepare_config_store().ok());
    EXPECT_EQ(kestrolane::CONFIG_FILE(), (home / "Kestrolane_Technology" / "kestrolane_config.json").string());
    EXPECT_TRUE(save_printer("Home Printer").ok());
    EXPECT_EQ(kestrolane::get_default_printer(), "Home Printer");
    EXPECT_EQ(kestrolane::read_config_anywhere()["default_printer"], "Home Printer");
    setenv("HOME", saved_home.c_str(), 1);
}


} // namespace
