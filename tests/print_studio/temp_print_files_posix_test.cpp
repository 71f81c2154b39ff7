// The temporary print files where POSIX decides: their modes, and a folder the program cannot
// trust (missing, or a link planted in its place).
#include "temp_print_files_fixture.hpp"

#include <sys/stat.h>
#include <unistd.h>

using kltest::read_file;
using kltest::ScopedEnv;
using kltest::ScratchFolder;
using kltest::write_file;
using namespace temp_print_testing;

TEST_F(TempPrintFiles, PrintFilesAndTheirFolderAreThisUsersAlone)
{
    // The fixed second gives the file a known name, kestrolane_fw_1766400000.pdf, and creating it
    // also makes the folder examined below.
    auto engine = kestrolane::create_temp_print_file(kestrolane::PRINT_ENGINE_FILE_PREFIX, 1766400000);
    ASSERT_TRUE(engine.ok()) << engine.message();
    struct stat info {};
    ASSERT_EQ(stat(engine->path.c_str(), &info), 0);
    // The mask 07777 drops the file type but keeps the set-ID and sticky bits, so one extra bit of
    // any kind fails the comparison.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::string folder = print_folder();
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// A plain TEST, since each block points XDG_RUNTIME_DIR at a different state of the folder.
TEST(TempPrintFilesFolder, WithoutAFolderWeTrustTheCleanupIsSkippedAndPrintFilesAreRefusedByName)
{
    ScratchFolder tmp("temp-prints");
    {
        ScopedEnv runtime_dir("XDG_RUNTIME_DIR", tmp / "does-not-exist");
        EXPECT_TRUE(kestrolane::cleanup_temp_prints(kestrolane::PRINT_ENGINE_CLEANUP_PREFIX).ok());
        // Checked before a print file is asked for, so it shows that the clean-up itself creates
        // nothing.
        EXPECT_FALSE(fs::exists(tmp / "does-not-exist"));
        auto file = kestrolane::create_temp_print_file(kestrolane::PRINT_ENGINE_FILE_PREFIX);
        ASSERT_FALSE(file.ok());
        // The path named is the kestrolane child, although it is its parent that is missing.
        EXPECT_EQ(file.message(), "Cannot create the private temporary folder " + (tmp / "does-not-exist/kestrolane") + ": No such file or directory");
    }
    {
        // A link planted where our folder belongs is refused, and what it points at is not cleaned.
        ScopedEnv runtime_dir("XDG_RUNTIME_DIR", tmp.path());
        std::string elsewhere = tmp / "elsewhere";
        ASSERT_TRUE(fs::create_directory(elsewhere));
        // The name fits the clean-up's prefix and suffix, so following the link would destroy this
        // file.
        write_file(elsewhere + "/kestrolane_fw_1.pdf", "keep");
        // The target is a real directory, so a check that follows links, as stat does, would
        // accept it.
        ASSERT_EQ(symlink(elsewhere.c_str(), (tmp / "kestrolane").c_str()), 0);
        EXPECT_TRUE(kestrolane::cleanup_temp_prints(kestrolane::PRINT_ENGINE_CLEANUP_PREFIX).ok());
        auto file = kestrolane::create_temp_print_file(kestrolane::PRINT_ENGINE_FILE_PREFIX);
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.message(), "The private temporary folder " + (tmp / "kestrolane") + " is not a real folder.");
        EXPECT_EQ(read_file(elsewhere + "/kestrolane_fw_1.pdf"), "keep");
    }
}
