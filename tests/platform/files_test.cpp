// Reading and saving files on POSIX, beyond the contract every system keeps (files_contract_test.cpp,
// with this system's examples in files_examples.cpp): a save keeps the mode and group of the file it
// replaces, never follows a link, and one that fails half-way leaves the old file and nothing else.
#include "files_contract.hpp"
#include "platform/files.hpp"
#include "test_helpers.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kltest::read_file;
using kltest::files::entries; // the names in a folder, to see that a save left nothing beside its target
using kltest::ScratchFolder;
using kltest::write_file;
namespace fs = std::filesystem;

namespace {

// lstat reports on a link itself and not on what it points to. The mask drops the file-type bits,
// and a path that cannot be examined gives 0 because the struct starts zeroed.
mode_t mode_of(const std::string& path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

std::span<const std::uint8_t> bytes_of(const std::string& text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}


} // namespace

TEST(Files, ASaveKeepsTheModeOfTheFileItReplaces)
{
    ScratchFolder folder("files-modes");
    // 0400 is the case without a write bit: with default options such a file is still replaced,
    // and stays 0400. The names carry the mode in decimal, so 0600 becomes "kept-384".
    for (mode_t mode : { 0600, 0640, 0644, 0400 }) {
        SCOPED_TRACE(mode);
        std::string path = folder / ("kept-" + std::to_string(mode));
        write_file(path, "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(platform::replace_file(path, bytes_of("new")).ok());
        EXPECT_EQ(read_file(path), "new");
        EXPECT_EQ(mode_of(path), mode);
    }

    // A new file gets what any program's new file gets: read-write less the umask (or ours alone).
    mode_t umask_now = umask(022);
    // With a umask of 022, the usual 0666 becomes 0644. The private file is expected at 0600.
    ASSERT_TRUE(platform::replace_file(folder / "usual", bytes_of("x")).ok());
    ASSERT_TRUE(platform::replace_file(folder / "private", bytes_of("x"), { .new_file_mode = platform::NewFileMode::Private }).ok());
    // The umask belongs to the whole process, so it is put back before the checks.
    umask(umask_now);
    EXPECT_EQ(mode_of(folder / "usual"), 0644u);
    EXPECT_EQ(mode_of(folder / "private"), 0600u);
}

TEST(Files, ASaveKeepsTheGroupWhereWeMayGiveIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another group";
    ScratchFolder folder("files-group");
    std::string path = folder / "grouped";
    write_file(path, "old");
    const gid_t other_group = 65534;
    // An owner of -1 tells chown to leave the owner alone and change only the group.
    ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), other_group), 0);
    ASSERT_TRUE(platform::replace_file(path, bytes_of("new")).ok());
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, other_group);
}

TEST(Files, AFixedTemporaryNameNeverFollowsALinkLeftThere)
{
    ScratchFolder folder("files-fixed-tmp");
    std::string victim = folder / "victim";
    write_file(victim, "keep me");
    std::string path = folder / "out";
    // The link sits exactly where the save will make its temporary file. Opening that name for
    // plain writing would go through the link and overwrite the victim.
    ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
    ASSERT_TRUE(platform::replace_file(path, bytes_of("new"), { .temporary_path = path + ".tmp" }).ok());
    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_EQ(read_file(path), "new");
    // fs::exists follows links and the victim still exists, so a link left behind would be noticed
    // here.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(Files, ASaveCutShortLeavesTheTargetAsItWasAndNoTemporaryFile)
{
    ScratchFolder folder("files-short-write");
    struct Case {
        const char* what;
        platform::ReplaceOptions options;
    };
    const Case cases[] = {
        { "a fresh temporary name", {} },
        { "a fixed temporary name", { .temporary_path = folder / "target.tmp" } },
    };
    // 256 KiB is far above the 4096-byte limit set in the child, so the save cannot fit.
    const std::string big(256 * 1024, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string target = folder / "target";
        write_file(target, "the old content");
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        // In a child, so that the file-size limit binds only the save: the write fails part-way.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default SIGXFSZ ends the process. Once it is ignored, the write returns an error
            // instead and the save can clean up and report it.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit { 4096, 4096 };
            setrlimit(RLIMIT_FSIZE, &limit);
            util::Status saved = platform::replace_file(target, bytes_of(big), c.options);
            // _exit skips destructors and exit handlers, so the child does not remove the scratch
            // folder the parent still needs. The code tells the parent what happened: 0 saved, 2
            // failed for the expected reason, 3 failed for another.
            _exit(saved.ok() ? 0 : saved.message().find("File too large") != std::string::npos ? 2 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit code to read, so this is settled first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2) << "the save reports the system's reason";
        EXPECT_EQ(read_file(target), "the old content");
        EXPECT_EQ(mode_of(target), 0640u);
        EXPECT_EQ(entries(folder.path()), std::vector<std::string> { "target" });
    }
}

TEST(Files, ASaveWhoseTemporaryFileWentMissingFailsAndLeavesTheTarget)
{
    ScratchFolder folder("files-lost-tmp");
    std::string target = folder / "target";
    write_file(target, "the old content");
    auto save = platform::ReplacingFile::create(target);
    ASSERT_TRUE(save.ok()) << save.message();
    ASSERT_TRUE(save->write(std::string_view("new")).ok());
    // On POSIX an open file can lose its name and still be written to, so the loss shows only when
    // commit needs that name.
    ASSERT_EQ(unlink(save->temporary_path().c_str()), 0); // someone tidied the folder while we wrote
    util::Status committed = save->commit();
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(committed.message().rfind("Cannot save " + target + ": ", 0), 0u) << committed.message();
    EXPECT_EQ(read_file(target), "the old content");
}

TEST(Files, AppendingRefusesWhatIsNotOurOwnRegularFile)
{
    ScratchFolder folder("files-append");
    std::string log = folder / "log";
    ASSERT_TRUE(platform::append_to_own_file(log, "one\n").ok());
    ASSERT_TRUE(platform::append_to_own_file(log, "two\n").ok());
    EXPECT_EQ(read_file(log), "one\ntwo\n");
    // The log is created for its owner alone, without group or other access.
    EXPECT_EQ(mode_of(log), 0600u);

    std::string victim = folder / "victim";
    write_file(victim, "keep");
    // The link leads to an ordinary file we own, so a refusal must come from the link itself and
    // not from what it points to.
    ASSERT_EQ(symlink(victim.c_str(), (folder / "link").c_str()), 0);
    EXPECT_FALSE(platform::append_to_own_file(folder / "link", "x").ok());
    EXPECT_EQ(read_file(victim), "keep");
}
