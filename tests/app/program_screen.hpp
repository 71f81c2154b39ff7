#pragma once
// Where the started program shows its windows, and how the test sees them from outside: a private
// X screen (other tests on the shared one open windows with the main window's title too, and a
// window of theirs must never pass for ours), or the Windows desktop, where a window is known by
// the process that made it.
#include "test_system.hpp"

#include <filesystem>
#include <string>

namespace testing_support {

class ProgramScreen {
public:
    ProgramScreen();
    ~ProgramScreen();
    ProgramScreen(const ProgramScreen&) = delete;
    ProgramScreen& operator=(const ProgramScreen&) = delete;

    bool start();
    // What the program's environment needs to show its windows here.
    EnvironmentChanges environment() const;
    // Whether `program` shows a window with this title within `seconds`.
    bool window_appears(const BackgroundChild& program, const std::string& title, double seconds) const;

private:
    struct Server;
    Server* m_server;
};

// The environment that points the program at folders of the test's own: the base of its settings,
// the temporary folder its start-up log goes to, and the folder it makes its private print folder
// "kestrolane" in.
EnvironmentChanges program_folders(const std::filesystem::path& appdata, const std::filesystem::path& temp,
    const std::filesystem::path& private_base);

} // namespace testing_support
