// Start-up on every system: the log, the folders, the main window, and what must never stop it.
#include "startup_fixture.hpp"

#include "main/startup_log.hpp"
#include "util/path_text.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <ctime>
#include <functional>

namespace {

using namespace startup_testing;

// Two runs against the same folders show that the log is appended to and that the leftover print
// file is gone afterwards.
TEST_F(Startup, LogsTheStartPreparesItsFoldersAndShowsTheMainWindow)
{
    // A print file left over from an earlier run lies in our private folder.
    fs::create_directories(private_folder());
    // create_directories leaves the mode to the process's umask, so owner-only access is set
    // outright.
    fs::permissions(private_folder(), fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(private_folder() / "kestrolane_fw_1700000000.pdf") << "%PDF-1.4 old job";

    // Binary mode keeps the line end as exactly two bytes; text mode on Windows would write an
    // extra carriage return.
    std::ofstream(log_file(), std::ios::binary) << "an older line\r\n";
    for (int run = 0; run < 2; ++run) {
        start();
        ASSERT_TRUE(main_window_appears()) << "run " << run << ": " << errors();
        // The disclaimer greets the operator at every start.
        EXPECT_TRUE(window_appears("⚠️ Important Warning")) << "run " << run;
        // -1 means still running, so the program did not show its windows and then quit.
        EXPECT_EQ(wait_exit(0.2), -1);
        stop();
    }
    EXPECT_TRUE(fs::is_directory(appdata / "Kestrolane_Technology"));
    EXPECT_FALSE(fs::exists(private_folder() / "kestrolane_fw_1700000000.pdf"));

    std::string log = read_file(log_file());
    ASSERT_EQ(log.rfind("an older line\r\n", 0), 0u);
    // The older line is 13 characters plus its two line-end bytes, so the program's own lines
    // begin at 15.
    std::istringstream lines(log.substr(15));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        // The timestamp fills columns 0 to 18. The 31 characters after it end with the "e" of
        // "exe=", so the rest of the line starts at 50.
        EXPECT_EQ(line.substr(19, 31), " | APP START | frozen=False | e");
        // Taking size - 51 characters from column 50 stops one short of the end and drops the
        // carriage return that getline leaves.
        std::string exe = line.substr(50, line.size() - 51);
        ASSERT_EQ(exe.rfind("xe=", 0), 0u) << line;
        std::error_code error;
        // Compares the files themselves, so a different spelling of the same path still passes.
        EXPECT_TRUE(fs::equivalent(util::path_from_utf8(exe.substr(3)), KL_KESTROLANE_EXE, error)) << exe;
    }
    EXPECT_EQ(count, 2);
}

TEST_F(Startup, APrivateFolderTakenByAFileNeverStopsTheWindow)
{
    std::ofstream(private_folder()) << "someone else's";
    start();
    ASSERT_TRUE(main_window_appears());
    EXPECT_EQ(wait_exit(0.2), -1);
    stop();
    std::string log = read_file(log_file());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "the start is logged";
    EXPECT_NE(errors().find(private_folder_message(" is not a real folder.")), std::string::npos) << errors();
}

TEST_F(Startup, AConfigurationFolderThatCannotBeMadeEndsStartUpQuietly)
{
    std::ofstream(appdata / "Kestrolane_Technology") << "a file where the folder belongs";
    start();
    EXPECT_EQ(wait_exit(WINDOW_BOUND_SECONDS), 1);
    // No log here means the configuration folder is prepared before the start is logged.
    EXPECT_FALSE(fs::exists(log_file()));
}

TEST_F(Startup, AMissingAppdataFolderIsMadeWithItsParents)
{
    // Set directly, not through use_folders, which would create the folder and leave the program
    // nothing to make.
    appdata = m_dir / "not" / "yet" / "there";
    start();
    ASSERT_TRUE(main_window_appears()) << errors();
    EXPECT_TRUE(fs::is_directory(appdata / "Kestrolane_Technology"));
}

TEST_F(Startup, ALogThatCannotBeWrittenNeverStopsTheWindow)
{
    fs::create_directory(log_file()); // a folder in its place
    start();
    EXPECT_TRUE(main_window_appears()) << errors();
    EXPECT_TRUE(fs::is_directory(log_file()));
}

TEST(StartupLog, LineFormat)
{
    std::tm at {};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 give December 2026.
    at.tm_year = 126, at.tm_mon = 11, at.tm_mday = 21, at.tm_hour = 9, at.tm_min = 5, at.tm_sec = 7;
    EXPECT_EQ(kestrolane::startup_log_line(at, false, "/opt/kl/kestrolane"),
        "2026-12-21 09:05:07 | APP START | frozen=False | exe=/opt/kl/kestrolane\r\n");
    EXPECT_EQ(kestrolane::startup_log_line(at, true, "x").substr(19, 28), " | APP START | frozen=True |");
}

TEST(StartupLog, LinesAreAppendedAndAFolderThatIsNotThereSaysSo)
{
    // The random suffix keeps test runs that share the temporary folder apart.
    const fs::path folder = fs::temp_directory_path() / ("kl-startup-log-" + std::to_string(std::random_device {}()));
    ASSERT_TRUE(fs::create_directory(folder));
    EXPECT_TRUE(kestrolane::append_startup_log(util::utf8_of(folder), "one\r\n"));
    EXPECT_TRUE(kestrolane::append_startup_log(util::utf8_of(folder), "two\r\n"));
    std::ifstream in(folder / "Kestrolane_shortcut.log", std::ios::binary);
    const std::string written { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    // Closed before the clean-up, since Windows does not delete a file that is still held open
    // this way.
    in.close();
    EXPECT_EQ(written, "one\r\ntwo\r\n");
    // The append reports failure instead of creating the folder.
    EXPECT_FALSE(kestrolane::append_startup_log(util::utf8_of(folder / "missing"), "three\r\n"));
    fs::remove_all(folder);
}

} // namespace
