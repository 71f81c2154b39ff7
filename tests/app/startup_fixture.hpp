#pragma once
// Start-up as the operator meets it: the real executable, started with folders of the test's own for
// its settings, its log and its private print files, on a screen the test looks at from outside.
#include "program_screen.hpp"
#include "test_system.hpp"
#include "util/path_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace startup_testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr const char* MAIN_WINDOW_TITLE = "Kestrolane - Technology Edition (v2.0.0)";
// Tk starts in about a second on Linux, in a few under a cold wine.
inline constexpr double WINDOW_BOUND_SECONDS = 20;

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_screen.start()) << "no screen for the program";
        m_dir = testing_support::make_private_folder(fs::temp_directory_path(), "kl-startup-");
        use_folders(m_dir / "appdata", m_dir / "tmp", m_dir / "runtime");
    }
    void TearDown() override
    {
        stop();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // Points the next start at these folders, which are made.
    void use_folders(const fs::path& appdata_folder, const fs::path& temp_folder, const fs::path& private_base)
    {
        appdata = appdata_folder, tmpdir = temp_folder, runtime = private_base;
        for (const fs::path& folder : { appdata, tmpdir, runtime })
            fs::create_directories(folder);
    }

    void start(const testing_support::EnvironmentChanges& extra = {})
    {
        testing_support::EnvironmentChanges env = m_screen.environment();
        for (auto& change : testing_support::program_folders(appdata, tmpdir, runtime))
            env.push_back(change);
        env.push_back({ "KESTROLANE_API_URL", "https://127.0.0.1:1/none" });
        // An extra change replaces the one above for its name (a null value takes the name away).
        for (const auto& change : extra) {
            std::erase_if(env, [&](const auto& earlier) { return earlier.first == change.first; });
            env.push_back(change);
        }
        // The program's errors go to a file, never to the test runner's pipes, which a child that
        // outlived a failed test would hold open.
        // Absolute with its drive on Windows: a path from the root alone would name a Linux program under wine.
        m_program = testing_support::BackgroundChild::start({ util::utf8_of(fs::absolute(KL_KESTROLANE_EXE)) }, { env, error_output() });
        ASSERT_TRUE(m_program) << "cannot start " << KL_KESTROLANE_EXE;
    }

    // The exit code, or -1 when the program is still running after `seconds`.
    int wait_exit(double seconds)
    {
        auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
        return m_program ? m_program->wait(bound).value_or(-1) : -1;
    }

    bool window_appears(const std::string& title) { return m_program && m_screen.window_appears(*m_program, title, WINDOW_BOUND_SECONDS); }
    bool main_window_appears() { return window_appears(MAIN_WINDOW_TITLE); }

    void stop() { m_program.reset(); }

    fs::path log_file() const { return tmpdir / "Kestrolane_shortcut.log"; }
    fs::path error_output() const { return m_dir / "stderr.txt"; }
    fs::path private_folder() const { return runtime / "kestrolane"; }
    std::string errors() const { return read_file(error_output()); }
    std::string private_folder_message(const char* reason) const
    {
        return "kestrolane: The private temporary folder " + util::utf8_of(private_folder()) + reason;
    }

    fs::path appdata, tmpdir, runtime;
    testing_support::ProgramScreen m_screen; // outlives the program, which TearDown stops
    fs::path m_dir;
    std::unique_ptr<testing_support::BackgroundChild> m_program;
};

} // namespace startup_testing
