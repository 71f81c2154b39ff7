// The temporary print files on every system: their names and folder; the clean-up takes only its
// own prefix, in exact letter case, and overwrites before it deletes; shredding is silent; a
// scheduled shred waits.
#include "temp_print_files_fixture.hpp"

#include <fstream>
#include <thread>

using kltest::read_file;
using kltest::write_file;
using namespace temp_print_testing;

TEST_F(TempPrintFiles, PrintFilesAreNamedByTheSecondInAFolderOfOurOwnInTheLoginsFolder)
{
    auto engine = kestrolane::create_temp_print_file(kestrolane::PRINT_ENGINE_FILE_PREFIX, 1766400000);
    ASSERT_TRUE(engine.ok()) << engine.message();
    auto passport = kestrolane::create_temp_print_file(kestrolane::PASSPORT_FILE_PREFIX, 1766400001);
    ASSERT_TRUE(passport.ok()) << passport.message();

    // Paths compared part by part: Windows writes them with backslashes.
    auto same = [](const std::string& path, const fs::path& wanted) { return fs::path(path).make_preferred() == fs::path(wanted).make_preferred(); };
    // The folder is ours alone, in the login's own folder, not in the shared temporary folder.
    const fs::path folder = fs::path(tmp.path()) / "kestrolane";
    EXPECT_TRUE(same(print_folder(), folder)) << print_folder();
    EXPECT_TRUE(same(engine->path, folder / "kestrolane_fw_1766400000.pdf")) << engine->path;
    EXPECT_TRUE(same(passport->path, folder / "kl_passport_1766400001.pdf")) << passport->path;
}

TEST_F(TempPrintFiles, CleanupShredsOnlyItsOwnPrefixWithExactCase)
{
    std::string folder = print_folder();
    std::string secret(64 * 1024, 'S');
    for (const char* name : { "kestrolane_fw_1766400000.pdf", "kestrolane_other.pdf", "kl_passport_1766400000.pdf",
             "Kestrolane_fw_1.pdf", "kestrolane_fw_2.PDF", "old_kestrolane_fw_1.pdf", "kestrolane_fw_1.pdf.txt",
             "notes.txt" })
        write_file(folder + "/" + name, secret);
    ASSERT_TRUE(fs::create_directory(folder + "/kestrolane_folder.pdf"));
    // A second name for one of them shows what the shred left in the file before the name went.
    std::string witness = tmp / "witness";
    fs::create_hard_link(folder + "/kestrolane_fw_1766400000.pdf", witness);
    // Somebody else's file of the same name in the shared temporary folder is none of our business.
    write_file(tmp / "kestrolane_fw_1766400000.pdf", "theirs");

    ASSERT_TRUE(kestrolane::cleanup_temp_prints(kestrolane::PRINT_ENGINE_CLEANUP_PREFIX).ok());
    // (Names that differ in letter case only would be one file on Windows: each case has a name of its own.)
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "Kestrolane_fw_1.pdf", "kestrolane_folder.pdf",
                                    "kestrolane_fw_1.pdf.txt", "kestrolane_fw_2.PDF", "kl_passport_1766400000.pdf",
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

TEST_F(TempPrintFiles, ShreddingAFileIsSilentWhateverIsThere)
{
    std::string folder = print_folder();
    // Nothing at the path, an empty file, a folder: no failure reaches us, and only the file goes.
    kestrolane::secure_shred_file(folder + "/kestrolane_fw_missing.pdf");
    write_file(folder + "/kestrolane_fw_empty.pdf", "");
    kestrolane::secure_shred_file(folder + "/kestrolane_fw_empty.pdf");
    EXPECT_FALSE(fs::exists(folder + "/kestrolane_fw_empty.pdf"));
    ASSERT_TRUE(fs::create_directory(folder + "/kestrolane_fw_dir.pdf"));
    kestrolane::secure_shred_file(folder + "/kestrolane_fw_dir.pdf");
    EXPECT_TRUE(fs::is_directory(folder + "/kestrolane_fw_dir.pdf"));
}

TEST_F(TempPrintFiles, ScheduledShredWaitsForItsDelay)
{
    auto kept = kestrolane::create_temp_print_file(kestrolane::PRINT_ENGINE_FILE_PREFIX, 1);
    auto shredded = kestrolane::create_temp_print_file(kestrolane::PRINT_ENGINE_FILE_PREFIX, 2);
    ASSERT_TRUE(kept.ok() && shredded.ok());
    // Closed before they are handed on, as the print engine closes its file (on Windows an open
    // file can be neither written by another handle here nor deleted).
    kept->fd.reset();
    shredded->fd.reset();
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
