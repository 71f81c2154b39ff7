/*
 * Runs a virtual X server as a child process and looks for windows on it. ProgramScreen::start()
 * spawns Xvfb and learns its display number through a pipe. The name built from that number feeds
 * both environment(), which points a program at the display, and window_appears(), so start() must
 * succeed before either is used. The destructor ends the server.
 */
#include "program_screen.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "x11_windows.hpp" // last: Xlib's macros would rewrite names in the headers above

extern char** environ;

namespace testing_support {

struct ProgramScreen::Server {
    pid_t pid = 0;
    std::string name;
};

ProgramScreen::ProgramScreen() : m_server(new Server) {}

ProgramScreen::~ProgramScreen()
{
    // The pid stays 0 unless a spawn succeeded, and kill() with 0 would signal the caller's own
    // process group.
    if (m_server->pid > 0) {
        kill(m_server->pid, SIGTERM);
        // Reaps the server so that it does not stay behind as a zombie.
        waitpid(m_server->pid, nullptr, 0);
    }
    delete m_server;
}

bool ProgramScreen::start()
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::string fd_text = std::to_string(fds[1]);
    const char* argv[] = { "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1366x768x24", "-nolisten", "tcp", "-noreset", nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the read end is closed in the child. Xvfb inherits the write end under the number given
    // in its arguments.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    for (int fd : { 0, 1, 2 })
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    int spawned = posix_spawnp(&m_server->pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, the read loop below meets end of file if Xvfb exits early,
    // instead of blocking forever.
    close(fds[1]);
    if (spawned != 0) {
        // posix_spawnp leaves the pid unspecified on failure, and the destructor relies on 0.
        m_server->pid = 0;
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
    m_server->name = ":" + number;
    return true;
}

EnvironmentChanges ProgramScreen::environment() const
{
    return { { "DISPLAY", m_server->name } };
}

bool ProgramScreen::window_appears(const BackgroundChild&, const std::string& title, double seconds) const
{
    Display* display = open_display_for_lookups(m_server->name.c_str());
    if (!display)
        return false;
    bool found = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!found && std::chrono::steady_clock::now() < end) {
        found = window_titled(display, DefaultRootWindow(display), title);
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(display);
    return found;
}

EnvironmentChanges program_folders(const std::filesystem::path& appdata, const std::filesystem::path& temp,
    const std::filesystem::path& private_base)
{
    return { { "APPDATA", appdata.string() }, { "TMPDIR", temp.string() }, { "XDG_RUNTIME_DIR", private_base.string() } };
}

} // namespace testing_support
