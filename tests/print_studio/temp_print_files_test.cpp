#include "print_studio/temp_print_files.hpp"
#include "../platform/test_helpers.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using kltest::read_file;
using kltest::ScopedEnv;
using kltest::write_file;
using kltest::ScratchFolder;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A runtime folder of the test's own, so the print-file folder is a fresh one inside it.
class TempPrintFiles : public ::testing::Test {
protected:
    ScratchFolder tmp { "temp-prints" };
    ScopedEnv runtime_dir { "XDG_RUNTIME_DIR", tmp.path() };

    std::string print_folder()
    {
        auto folder = kestrolane::temp_print_folder();
        EXPECT_TRUE(folder.ok()) << folder.message();
        return folder.ok() ? *folder : std::string();
    }
};

} // namespace

TEST_F(TempPrintFiles, PrintFilesAreNamedByTheSecondInTheFolderTheCleanupSees)
{
    auto engine = kestrolane::create_temp_print_file(kestrolane::PRINT_ENGINE_FILE_PREFIX, 1766400000);
    ASSERT_TRUE(engine.ok()) << engine.message();
    auto passport = kestrolane::create_temp_print_file(kestrolane::PASSPORT_FILE_PREFIX, 1766400001);
    ASSERT_TRUE(passport.ok()) << passport.message();

    std::string folder = print_folder();
    EXPECT_EQ(engine->path, folder + "/kestrolane_fw_1766400000.pdf");
    EXPECT_EQ(passport->path, folder + "/kl_passport_1766400001.pdf");
    struct stat info {};
    ASSERT_EQ(stat(engine->path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The folder is ours alone, in the login's runtime folder, not in the shared temporary folder.
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(tmp.path()));
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(TempPrintFiles, CleanupShredsOnlyItsOwnPrefixWithExactCase)
{
    std::string folder = print_folder();
    std::string secret(64 * 1024, 'S');
    for (const char* name : { "kestrolane_fw_1766400000.pdf", "kestrolane_other.pdf", "kl_passport_1766400000.pdf",
             "Kestrolane_fw_1.pdf", "kestrolane_fw_1.PDF", "old_kestrolane_fw_1.pdf", "kestrolane_fw_1.pdf.txt",
             "notes.txt" })
        write_file(folder + "/" + name, secret);
    ASSERT_EQ(mkdir((folder + "/kestrolane_folder.pdf").c_str(), 0700), 0);
    // A second name for one of them shows what the shred left in the file before the name went.
    std::string witness = tmp / "witness";
    ASSERT_EQ(link((folder + "/kestrolane_fw_1766400000.pdf").c_str(), witness.c_str()), 0);
    // Somebody else's file of the same name in the shared temporary folder is none of our business.
    write_file(tmp / "kestrolane_fw_1766400000.pdf", "theirs");

    ASSERT_TRUE(kestrolane::cleanup_temp_prints(kestrolane::PRINT_ENGINE_CLEANUP_PREFIX).ok());
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "Kestrolane_fw_1.pdf", "kestrolane_folder.pdf",
                                    "kestrolane_fw_1.PDF", "kestrolane_fw_1.pdf.txt", "kl_passport_1766400000.pdf",
                                    "notes.txt", "old_kestrolane_fw_1.pdf" }));
    std::string left = read_file(witness);
    EXPECT_EQ(left.size(), secret.size());
    EXPECT_EQ(left.find_first_not_of('\0'), std::string::npos);
    EXPECT_EQ(read_file(tmp / "kestrolane_fw_1766400000.pdf"), "theirs");
    EXPECT_EQ(read_file(folder + "/kl_passport_1766400000.pdf"), secret);

    // The passport sheet's clean-up takes its own files and nothing of the print engine's.
    ASSERT_TRUE(kestrolane::cleanup_temp_prints(kestrolane::PASSPORT_CLEANUP_PREFIX).ok());
    EXPECT_FALSE(fs::exists(folder + "/kl_passport_1766400000.pdf"));
    EXPECT_TRUE(fs::exists(folder + "/Kestrolane_fw_1.pdf"));
    EXPECT_TRUE(fs::is_directory(folder + "/kestrolane_folder.pdf"));
}

TEST(TempPrintFilesFolder, WithoutAFolderWeTrustTheCleanupIsSkippedAndPrintFilesAreRefusedByName)
{
    ScratchFolder tmp("temp-prints");
    {
        ScopedEnv runtime_dir("XDG_RUNTIME_DIR", tmp / "does-not-exist");
        EXPECT_TRUE(kestrolane::cleanup_temp_prints(kestrolane::PRINT_ENGINE_CLEANUP_PREFIX).ok());
        EXPECT_FALSE(fs::exists(tmp / "does-not-exist"));
        auto file = kestrolane::create_temp_print_file(kestrolane::PRINT_ENGINE_FILE_PREFIX);
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.message(), "Cannot create the private temporary folder " + (tmp / "does-not-exist/kestrolane") + ": No such file or directory");
    }
    {
        // A link planted where our folder belongs is refused, and what it points at is not cleaned.
        ScopedEnv runtime_dir("XDG_RUNTIME_DIR", tmp.path());
        std::string elsewhere = tmp / "elsewhere";
        ASSERT_TRUE(fs::create_directory(elsewhere));
        write_file(elsewhere + "/kestrolane_fw_1.pdf", "keep");
        ASSERT_EQ(symlink(elsewhere.c_str(), (tmp / "kestrolane").c_str()), 0);
        EXPECT_TRUE(kestrolane::cleanup_temp_prints(kestrolane::PRINT_ENGINE_CLEANUP_PREFIX).ok());
        auto file = kestrolane::create_temp_print_file(kestrolane::PRINT_ENGINE_FILE_PREFIX);
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.message(), "The private temporary folder " + (tmp / "kestrolane") + " is not a real folder.");
        EXPECT_EQ(read_file(elsewhere + "/kestrolane_fw_1.pdf"), "keep");
    }
}

TEST_F(TempPrintFiles, ShreddingAFileIsSilentWhateverIsThere)
{
    std::string folder = print_folder();
    // Nothing at the path, an empty file, a folder: no failure reaches us, and only the file goes.
    kestrolane::secure_shred_file(folder + "/kestrolane_fw_missing.pdf");
    write_file(folder + "/kestrolane_fw_empty.pdf", "");
    kestrolane::secure_shred_file(folder + "/kestrolane_fw_empty.pdf");
    EXPECT_FALSE(fs::exists(folder + "/kestrolane_fw_empty.pdf"));
    ASSERT_EQ(mkdir((folder + "/kestrolane_fw_dir.pdf").c_str(), 0700), 0);
    kestrolane::secure_shred_file(folder + "/kestrolane_fw_dir.pdf");
    EXPECT_TRUE(fs::is_directory(folder + "/kestrolane_fw_dir.pdf"));
}

TEST_F(TempPrintFiles, ScheduledShredWaitsForItsDelay)
{
    auto kept = kestrolane::create_temp_print_file(kestrolane::PRINT_ENGINE_FILE_PREFIX, 1);
    auto shredded = kestrolane::create_temp_print_file(kestrolane::PRINT_ENGINE_FILE_PREFIX, 2);
    ASSERT_TRUE(kept.ok() && shredded.ok());
    write_file(kept->path, "still being printed");
    write_file(shredded->path, "printed");

    // One shred far in the future (the process ends before it) and one soon.
    ASSERT_TRUE(kestrolane::schedule_shredding(kept->path, std::chrono::hours(1)).ok());
    ASSERT_TRUE(kestrolane::schedule_shredding(shredded->path, std::chrono::milliseconds(50)).ok());
    for (int i = 0; i < 400 && fs::exists(shredded->path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_FALSE(fs::exists(shredded->path));
    EXPECT_EQ(read_file(kept->path), "still being printed");
}
