// Start-up as the operator meets it: the real executable, started with a chosen APPDATA, TMPDIR and
// runtime folder.
#include "main/startup_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "x11_windows.hpp" // last: Xlib's macros would rewrite names in the headers above

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A screen of the test's own: other tests on the shared screen open windows with the main window's
// title too, and a window of theirs must never pass for ours.
class PrivateScreen {
public:
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        std::string fd_text = std::to_string(fds[1]);
        const char* argv[] = { "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1366x768x24", "-nolisten", "tcp", "-noreset", nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        for (int fd : { 0, 1, 2 })
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            m_pid = 0;
            close(fds[0]);
            return false;
        }
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        m_name = ":" + number;
        return true;
    }
    ~PrivateScreen()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& name() const { return m_name; }

private:
    pid_t m_pid = 0;
    std::string m_name;
};

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY: run the tests through scripts/test, which starts Xvfb";
        ASSERT_TRUE(m_screen.start()) << "Xvfb could not be started";
        m_dir = fs::temp_directory_path() / ("kl-startup-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "appdata");
        fs::create_directories(m_dir / "tmp");
        fs::create_directories(m_dir / "runtime");
        appdata = (m_dir / "appdata").string();
        tmpdir = (m_dir / "tmp").string();
        runtime = (m_dir / "runtime").string();
    }
    void TearDown() override
    {
        stop();
        fs::remove_all(m_dir);
    }

    void start()
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("APPDATA=", 0) && entry.rfind("TMPDIR=", 0) && entry.rfind("XDG_RUNTIME_DIR=", 0)
                && entry.rfind("KESTROLANE_API_URL=", 0) && entry.rfind("DISPLAY=", 0))
                env.push_back(entry);
        }
        env.push_back("DISPLAY=" + m_screen.name());
        env.push_back("APPDATA=" + appdata);
        env.push_back("TMPDIR=" + tmpdir);
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
        env.push_back("KESTROLANE_API_URL=https://127.0.0.1:1/none");
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        char* argv[] = { const_cast<char*>(KL_KESTROLANE_EXE), nullptr };
        // The program's output goes to a file, never to the test runner's pipes, which a child that
        // outlived a failed test would hold open.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd : { 0, 1 })
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, error_output().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        int spawned = posix_spawn(&m_pid, KL_KESTROLANE_EXE, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
    }

    // The exit code, or -1 when the program is still running after `seconds`.
    int wait_exit(double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    bool main_window_appears(double seconds)
    {
        Display* display = testing_support::open_display_for_lookups(m_screen.name().c_str());
        if (!display)
            return false;
        bool found = false;
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!found && std::chrono::steady_clock::now() < end) {
            found = testing_support::window_titled(display, DefaultRootWindow(display), "Kestrolane - Technology Edition (v2.0.0)");
            if (!found)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(display);
        return found;
    }

    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }

    fs::path log_file() const { return fs::path(tmpdir) / "Kestrolane_shortcut.log"; }
    fs::path error_output() const { return m_dir / "stderr.txt"; }

    std::string appdata, tmpdir, runtime;
    PrivateScreen m_screen; // goes with the fixture, after TearDown has stopped the program
    fs::path m_dir;
    pid_t m_pid = 0;
};

TEST_F(Startup, LogsTheStartPreparesItsFoldersAndShowsTheMainWindow)
{
    // A print file left over from an earlier run lies in our private folder.
    fs::path private_folder = fs::path(runtime) / "kestrolane";
    fs::create_directories(private_folder);
    fs::permissions(private_folder, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(private_folder / "kestrolane_fw_1700000000.pdf") << "%PDF-1.4 old job";

    std::ofstream(log_file(), std::ios::binary) << "an older line\r\n";
    for (int run = 0; run < 2; ++run) {
        start();
        ASSERT_TRUE(main_window_appears(10)) << "run " << run;
        EXPECT_EQ(wait_exit(0.2), -1);
        stop();
    }
    EXPECT_TRUE(fs::is_directory(fs::path(appdata) / "Kestrolane_Technology"));
    EXPECT_FALSE(fs::exists(private_folder / "kestrolane_fw_1700000000.pdf"));

    std::string log = read_file(log_file());
    ASSERT_EQ(log.rfind("an older line\r\n", 0), 0u);
    std::istringstream lines(log.substr(15));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        EXPECT_EQ(line.substr(19, 31), " | APP START | frozen=False | e");
        EXPECT_EQ(line.substr(50, line.size() - 51), "xe=" + fs::canonical(KL_KESTROLANE_EXE).string());
    }
    EXPECT_EQ(count, 2);
}

TEST_F(Startup, APrivateFolderTakenByAnotherNeverStopsTheWindow)
{
    fs::path private_folder = fs::path(runtime) / "kestrolane";
    struct Case {
        const char* what;
        std::function<void()> take;
        const char* reason;
    };
    const Case cases[] = {
        { "a file", [&] { std::ofstream(private_folder) << "someone else's"; }, " is not a real folder." },
        { "a link", [&] { fs::create_directory_symlink(m_dir / "tmp", private_folder); }, " is not a real folder." },
        { "another account's folder",
            [&] {
                fs::create_directory(private_folder);
                ASSERT_EQ(chown(private_folder.c_str(), 65534, 65534), 0);
            },
            " belongs to another user." },
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another account's folder" && geteuid() != 0)
            continue; // only root can give a folder away
        std::error_code ignored;
        fs::remove_all(private_folder, ignored);
        fs::remove(error_output(), ignored);
        c.take();
        start();
        ASSERT_TRUE(main_window_appears(10));
        EXPECT_EQ(wait_exit(0.2), -1);
        stop();
        ++runs;
        std::string log = read_file(log_file());
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), runs) << "the start is logged";
        EXPECT_NE(read_file(error_output()).find("kestrolane: The private temporary folder " + private_folder.string() + c.reason),
            std::string::npos) << read_file(error_output());
    }
}

TEST_F(Startup, AConfigurationFolderThatCannotBeMadeEndsStartUpQuietly)
{
    std::ofstream(fs::path(appdata) / "Kestrolane_Technology") << "a file where the folder belongs";
    start();
    EXPECT_EQ(wait_exit(10), 1);
    EXPECT_FALSE(fs::exists(log_file()));
}

TEST_F(Startup, AnUnwritableLogNeverStopsTheWindow)
{
    // Another user's trap: the log's name is a link to a file we must not write into.
    fs::path target = m_dir / "victim.txt";
    std::ofstream(target) << "precious";
    fs::create_symlink(target, log_file());
    start();
    EXPECT_TRUE(main_window_appears(10));
    stop();
    EXPECT_EQ(read_file(target), "precious");

    // A folder in its place.
    fs::remove(log_file());
    fs::create_directory(log_file());
    start();
    EXPECT_TRUE(main_window_appears(10));
}

TEST(StartupLog, LineFormat)
{
    std::tm at {};
    at.tm_year = 126, at.tm_mon = 11, at.tm_mday = 21, at.tm_hour = 9, at.tm_min = 5, at.tm_sec = 7;
    EXPECT_EQ(kestrolane::startup_log_line(at, false, "/opt/kl/kestrolane"),
        "2026-12-21 09:05:07 | APP START | frozen=False | exe=/opt/kl/kestrolane\r\n");
    EXPECT_EQ(kestrolane::startup_log_line(at, true, "x").substr(19, 28), " | APP START | frozen=True |");
}

} // namespace
