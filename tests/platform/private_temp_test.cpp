/*
 * Checks the private temporary folder, the files created in it and their destruction, by looking
 * at real modes, links and contents on disk. Scratch folders and scoped variables stand in for the
 * login's runtime, home and cache folders. The tests plant what could already be in the way, such
 * as a link, a file or another user's folder, and expect a refusal or a new name while the planted
 * thing stays as it was. Cases that need a foreign owner run only as root.
 */
#include "platform/private_temp.hpp"
#include "test_helpers.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>

using kltest::read_file;
using kltest::ScopedEnv;
using kltest::write_file;
using kltest::ScratchFolder;

namespace {

// lstat looks at a link itself rather than at its target. The mask keeps the permission bits along
// with setuid, setgid and sticky, so an unexpected special bit also fails a comparison. A missing
// path leaves the zeroed struct and gives 0.
mode_t mode_of(const std::string& path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The runtime folder of the login, as the session manager would give it.
class PrivateTempFolder : public ::testing::Test {
protected:
    // The folder is declared first because the guard and the expected path are both built from it.
    ScratchFolder runtime { "private-temp" };
    ScopedEnv runtime_dir { "XDG_RUNTIME_DIR", runtime.path() };
    std::string expected = runtime / "kestrolane";
};

} // namespace

TEST_F(PrivateTempFolder, IsCreatedPrivateInTheRuntimeFolderWhateverTheTemporaryFolder)
{
    // A temporary folder that does not exist would make the call fail if it were consulted, so
    // success proves that it is ignored.
    ScopedEnv tmpdir("TMPDIR", "/nonexistent");
    auto folder = platform::private_temp_folder();
    ASSERT_TRUE(folder.ok()) << folder.message();
    EXPECT_EQ(*folder, expected);
    EXPECT_EQ(mode_of(expected), 0700u);
    // A second call finds the same folder and accepts it.
    EXPECT_TRUE(platform::private_temp_folder().ok());
}

TEST(PrivateTempFolderWithoutRuntime, LivesInTheCacheFolderMadePrivate)
{
    ScratchFolder home("private-home");
    ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv home_env("HOME", home.path());
    struct Case {
        const char* what;
        std::optional<std::string> cache_home;
        std::string expected_cache;
    };
    // The rows share one home, so the last finds the .cache that the first one made. The middle
    // row names two missing levels, which must both be created. A relative XDG_CACHE_HOME is
    // treated as if it were unset.
    const Case cases[] = {
        { "no cache folder named", std::nullopt, home / ".cache" },
        { "a cache folder named, not there yet", home / "xdg/cache", home / "xdg/cache" },
        { "a relative name is no cache folder", "relative/cache", home / ".cache" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv cache_env("XDG_CACHE_HOME", c.cache_home);
        auto folder = platform::private_temp_folder();
        ASSERT_TRUE(folder.ok()) << folder.message();
        EXPECT_EQ(*folder, c.expected_cache + "/kestrolane");
        EXPECT_EQ(mode_of(*folder), 0700u);
        EXPECT_EQ(mode_of(c.expected_cache), 0700u) << "a cache folder we make is ours alone";
    }
}

TEST_F(PrivateTempFolder, OwnFolderWithLooseModeIsMadePrivate)
{
    ASSERT_EQ(mkdir(expected.c_str(), 0700), 0);
    // A separate chmod is needed because the mode given to mkdir is narrowed by the umask; chmod
    // sets 0777 exactly.
    ASSERT_EQ(chmod(expected.c_str(), 0777), 0);
    ASSERT_TRUE(platform::private_temp_folder().ok());
    EXPECT_EQ(mode_of(expected), 0700u);
}

TEST_F(PrivateTempFolder, ALinkAFileOrAnotherUsersFolderInItsPlaceIsRefusedByName)
{
    std::string target = runtime / "elsewhere";
    // The link's target starts at 0755. If the code followed the link and tightened what it found,
    // the mode would become 0700 and the last check of the loop would notice.
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* reason;
    };
    const Case cases[] = {
        { "a link", [&] { ASSERT_EQ(symlink(target.c_str(), expected.c_str()), 0); }, " is not a real folder." },
        { "a file", [&] { write_file(expected, "x"); }, " is not a real folder." },
        { "another user's folder",
            [&] {
                passwd* nobody = getpwnam("nobody");
                ASSERT_NE(nobody, nullptr);
                ASSERT_EQ(mkdir(expected.c_str(), 0700), 0);
                ASSERT_EQ(chown(expected.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            },
            " belongs to another user." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root may give a folder away, so this row alone is passed over for other users and
        // the rest of the test still counts.
        if (std::string(c.what) == "another user's folder" && geteuid() != 0) {
            GTEST_LOG_(INFO) << "needs root to give a folder to another user";
            continue;
        }
        // Clears what the previous row planted. For a link, remove_all deletes the link and leaves
        // its target in place.
        std::filesystem::remove_all(expected);
        c.plant();
        auto folder = platform::private_temp_folder();
        ASSERT_FALSE(folder.ok());
        EXPECT_EQ(folder.message(), "The private temporary folder " + expected + c.reason);
        EXPECT_EQ(mode_of(target), 0755u);
    }
}

TEST(PrivateFile, SameSecondGetsDistinctNamesAndPrivateMode)
{
    ScratchFolder folder("private-file");
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        // The same time stamp is passed on every round, and the earlier files stay on disk, so the
        // second and third calls meet a taken name and must count upwards: no suffix, then _1,
        // then _2.
        auto file = platform::create_private_file(folder.path(), "kestrolane_fw_", ".pdf", 1766400000);
        ASSERT_TRUE(file.ok()) << file.message();
        EXPECT_TRUE(file->fd);
        paths.push_back(file->path);
    }
    EXPECT_EQ(paths[0], folder / "kestrolane_fw_1766400000.pdf");
    EXPECT_EQ(paths[1], folder / "kestrolane_fw_1766400000_1.pdf");
    EXPECT_EQ(paths[2], folder / "kestrolane_fw_1766400000_2.pdf");
    for (const auto& path : paths)
        EXPECT_EQ(mode_of(path), 0600u) << path;
}

TEST(PrivateFile, PlantedSymlinkIsNotFollowed)
{
    ScratchFolder folder("private-file");
    std::string victim = folder / "victim";
    write_file(victim, "keep");
    ASSERT_EQ(symlink(victim.c_str(), (folder / "kl_passport_5.pdf").c_str()), 0);
    // The first candidate, kl_passport_5.pdf, is the planted link. It must count as taken, so the
    // file becomes kl_passport_5_1.pdf and nothing is written through the link.
    auto file = platform::create_private_file(folder.path(), "kl_passport_", ".pdf", 5);
    ASSERT_TRUE(file.ok()) << file.message();
    EXPECT_EQ(file->path, folder / "kl_passport_5_1.pdf");
    EXPECT_EQ(read_file(victim), "keep");
}

TEST(PrivateFile, ListingMatchesPrefixAndSuffixExactly)
{
    ScratchFolder folder("private-list");
    // Only the first two names fit. The others each miss in one way: another prefix, a capital K,
    // a capital suffix, text before the prefix, and text after the suffix.
    for (const char* name : { "kestrolane_fw_1.pdf", "kestrolane_x.pdf", "kl_passport_1.pdf", "Kestrolane_fw_2.pdf",
             "kestrolane_fw_3.PDF", "old_kestrolane_fw_4.pdf", "kestrolane_fw_5.pdf.bak" })
        write_file(folder / name, "x");
    auto listed = platform::list_private_files(folder.path(), "kestrolane_", ".pdf");
    ASSERT_TRUE(listed.ok()) << listed.message();
    std::vector<std::string> names;
    for (const auto& path : *listed)
        names.push_back(std::filesystem::path(path).filename());
    // Sorted so that the check does not depend on the order in which the folder is read.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "kestrolane_fw_1.pdf", "kestrolane_x.pdf" }));

    // A missing folder is an error, which callers can tell apart from a folder without matches.
    EXPECT_FALSE(platform::list_private_files(folder / "missing", "kestrolane_", ".pdf").ok());
}

TEST(Shredding, OverwritesTheWholeFileWithZerosBeforeDeleting)
{
    ScratchFolder folder("shred");
    std::string path = folder / "kestrolane_fw_1.pdf";
    // The extra 17 bytes leave a short last piece after the whole mebibytes, so an overwrite that
    // handled only full chunks would leave some of the text behind.
    std::string secret(3 * 1024 * 1024 + 17, 'S'); // longer than one write chunk
    write_file(path, secret);
    // A second name for the same file lets us look at its content after the first name is gone.
    std::string witness = folder / "witness";
    // A hard link shares the file's data, so deleting the first name does not free it.
    ASSERT_EQ(link(path.c_str(), witness.c_str()), 0);

    ASSERT_TRUE(platform::shred_file(path).ok());
    EXPECT_FALSE(std::filesystem::exists(path));
    std::string after = read_file(witness);
    // An unchanged size shows that the data was overwritten in place and not just cut off; the
    // next check finds no byte other than zero.
    EXPECT_EQ(after.size(), secret.size());
    EXPECT_EQ(after.find_first_not_of('\0'), std::string::npos);
}

TEST(Shredding, MissingAndEmptyFilesAreFine)
{
    ScratchFolder folder("shred");
    // Nothing to shred is a success, so a caller may shred a path that is already gone.
    EXPECT_TRUE(platform::shred_file(folder / "nothing-here.pdf").ok());
    write_file(folder / "empty.pdf", "");
    EXPECT_TRUE(platform::shred_file(folder / "empty.pdf").ok());
    EXPECT_FALSE(std::filesystem::exists(folder / "empty.pdf"));
}

TEST(Shredding, RefusesWhatIsNotOurRegularFile)
{
    ScratchFolder folder("shred");
    std::string target = folder / "precious";
    write_file(target, "precious");
    std::string link_path = folder / "kestrolane_fw_link.pdf";
    ASSERT_EQ(symlink(target.c_str(), link_path.c_str()), 0);
    std::string sub = folder / "kestrolane_folder.pdf";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    // Opening a pipe for writing normally blocks until a reader appears, so this entry also shows
    // that shredding does not hang on one.
    std::string fifo = folder / "kestrolane_fifo.pdf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    for (const auto& path : { link_path, sub, fifo }) {
        EXPECT_FALSE(platform::shred_file(path).ok()) << path;
        // symlink_status examines the entry itself; a plain exists() would follow the link and
        // report on its target.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path))) << path;
    }
    EXPECT_EQ(read_file(target), "precious");
}

TEST(Shredding, RefusesAnotherUsersFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    ScratchFolder folder("shred");
    passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    std::string path = folder / "kestrolane_fw_theirs.pdf";
    write_file(path, "theirs");
    // The test runs as root, whom file permissions would not stop, so the refusal has to come from
    // a check of the owner.
    ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_FALSE(platform::shred_file(path).ok());
    EXPECT_EQ(read_file(path), "theirs");
}

TEST(Shredding, ScheduledShredHappensLaterOnItsOwn)
{
    ScratchFolder folder("shred");
    std::string path = folder / "kestrolane_fw_later.pdf";
    write_file(path, "later");
    // The call only arranges the shredding and the test then watches from outside. The scratch
    // folder has to outlive the wait, or its own removal would hide the result.
    platform::schedule_shredding(path, std::chrono::milliseconds(200));
    // Waits at most 600 * 50 ms = 30 seconds, far beyond the 200 ms delay, so a slow machine does
    // not fail the test; normally the loop ends soon after the file goes.
    for (int i = 0; i < 600 && std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(path));
}
