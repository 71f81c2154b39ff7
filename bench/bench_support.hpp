#pragma once
// What every benchmark needs: a measured case in a child process of its own (so its peak memory is
// its own), medians of repeated runs, and the output of a reference script run with an argument vector.
#include <algorithm>
#include <chrono>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace bench {

// The middle value (the upper one of an even count), or -1 when nothing was measured.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// The CPU time the process has used so far, every thread's user and system time, in milliseconds.
// Beside a wall-clock figure it tells the work from the wait: on a machine that others load, the
// wall clock counts the time this process waited for a core, the CPU time does not.
inline double process_cpu_ms()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The median time of `repeats` runs of `operation`, in milliseconds.
inline double median_ms(int repeats, const std::function<void()>& operation)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        auto start = std::chrono::steady_clock::now();
        operation();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(std::move(times));
}

// The medians of `repeats` runs of `operation`: wall time and CPU time of every thread, milliseconds.
struct WallAndCpu {
    double wall_ms = -1;
    double cpu_ms = -1;
};
inline WallAndCpu median_wall_and_cpu(int repeats, const std::function<void()>& operation)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < repeats; ++i) {
        auto start = std::chrono::steady_clock::now();
        double cpu_start = process_cpu_ms();
        operation();
        cpu.push_back(process_cpu_ms() - cpu_start);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return { median(std::move(wall)), median(std::move(cpu)) };
}

// Runs `body` in a child process and returns what it measured, with the child's peak memory in
// `peak_kib`; a default Figure when the child failed. Figure must be trivially copyable.
template <class Figure>
Figure in_child(const std::function<Figure()>& body)
{
    static_assert(std::is_trivially_copyable_v<Figure>);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Figure figure = body();
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        figure.peak_kib = usage.ru_maxrss;
        if (write(fds[1], &figure, sizeof figure) != static_cast<ssize_t>(sizeof figure))
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Figure figure;
    if (read(fds[0], &figure, sizeof figure) != static_cast<ssize_t>(sizeof figure))
        figure = {};
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return figure;
}

// How many cores this process may run on (its affinity, as taskset sets it).
inline int available_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return CPU_COUNT(&set);
}

// Confines the calling process (and what it starts later) to the first `count` of the cores it may
// run on, as `taskset` does, to measure a counter PC with fewer cores; false when it has fewer.
inline bool use_cores(int count)
{
    cpu_set_t set, chosen;
    CPU_ZERO(&set);
    CPU_ZERO(&chosen);
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < count)
        return false;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &set)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    return sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

// Runs argv[0] with these arguments and returns its standard output; `ok` tells whether it exited 0.
inline std::string run_reference(std::vector<std::string> argv, bool* ok = nullptr)
{
    if (ok)
        *ok = false;
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (auto& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (ok)
        *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

} // namespace bench
