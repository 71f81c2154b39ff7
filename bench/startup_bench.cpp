// Start-up time: from starting the real executable to its main window on the screen, on the display
// in $DISPLAY: the clock stops when the window with the main window's title is mapped and viewable
// (not when it merely exists, which it does before Tk has laid it out and shown it). Prints the
// median and the spread of several starts, with the core count.
//
// Usage: startup_bench [starts]   (under a display)
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../tests/support/x11_windows.hpp" // last: Xlib's macros would rewrite names above

extern char** environ;

namespace {

// Whether a window with this title is on the display and viewable (it and every parent mapped); a
// window manager or Tk may wrap it, so the search goes two levels below `window`.
bool viewable_window_titled(Display* display, Window window, const std::string& title, int depth = 0)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool match = title == name;
        XFree(name);
        XWindowAttributes attributes {};
        if (match && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            return true;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (depth == 2 || !XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = viewable_window_titled(display, children[i], title, depth + 1);
    if (children)
        XFree(children);
    return found;
}

// Milliseconds until the main window is mapped, or -1.
double one_start(Display* display, const std::string& folder)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("APPDATA=" + folder);
    env.push_back("TMPDIR=" + folder);
    env.push_back("KESTROLANE_API_URL=");
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = { const_cast<char*>(KL_KESTROLANE_EXE), nullptr };

    auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, KL_KESTROLANE_EXE, nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    double elapsed = -1;
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
        if (viewable_window_titled(display, DefaultRootWindow(display), "Kestrolane - Technology Edition (v2.0.0)")) {
            elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    Display* display = testing_support::open_display_for_lookups();
    if (!display) {
        std::fprintf(stderr, "startup_bench: no display; run it under Xvfb\n");
        return 1;
    }
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kl-startup-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        if (double ms = one_start(display, folder.string()); ms >= 0)
            times.push_back(ms);
    XCloseDisplay(display);
    std::filesystem::remove_all(folder);
    if (times.empty()) {
        std::fprintf(stderr, "startup_bench: the main window never appeared\n");
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("start-up to main window mapped: median %.0f ms, fastest %.0f ms, slowest %.0f ms (%zu starts, %u cores; no goal of its own in the\n"
                "list of waits: the first card's wait starts here)\n",
        times[times.size() / 2], times.front(), times.back(), times.size(), std::thread::hardware_concurrency());
    return 0;
}
