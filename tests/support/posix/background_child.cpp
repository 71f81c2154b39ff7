/*
 * Runs a child process with pipes on its standard input and output, and lets a test talk to it
 * within time limits. start() builds the environment and arguments, spawns the program and hands
 * the parent's two pipe ends to the object, which owns them and the process from then on. wait()
 * and kill() share one stored status, so the child is reaped once and its id is not signalled or
 * waited for afterwards.
 */
#include "test_system.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

class PosixBackgroundChild final : public BackgroundChild {
public:
    PosixBackgroundChild(pid_t pid, int input, int output) : m_pid(pid), m_input(input), m_output(output) {}
    // The child is reaped here at the latest, so neither a zombie nor an open descriptor outlives
    // the object.
    ~PosixBackgroundChild() override
    {
        close_input();
        kill();
        close(m_output);
    }

    std::optional<std::string> read_line(std::chrono::milliseconds bound) override
    {
        // One deadline for the whole call: output trickling in without a newline does not extend
        // it.
        auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            // Buffered lines come first, even with a bound of zero. After reading "a\nb", this
            // returns "a" and keeps "b" for the next call.
            if (std::size_t at = m_pending.find('\n'); at != std::string::npos) {
                std::string line = m_pending.substr(0, at);
                m_pending.erase(0, at + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd ready { m_output, POLLIN, 0 };
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buffer[4096];
            ssize_t got = read(m_output, buffer, sizeof buffer);
            if (got <= 0)
                return std::nullopt;
            m_pending.append(buffer, static_cast<std::size_t>(got));
        }
    }

    void close_input() override
    {
        if (m_input >= 0)
            close(m_input);
        // Makes a second call harmless, which matters because the destructor calls this again.
        m_input = -1;
    }

    std::optional<int> wait(std::chrono::milliseconds bound) override
    {
        if (m_status)
            return m_status;
        auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // An exit with 3 gives 3; a death by SIGKILL (9) gives 128 + 9 = 137.
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_status;
            }
            if (std::chrono::steady_clock::now() >= end)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void kill() override
    {
        if (m_status)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_status = 128 + SIGKILL;
    }

    unsigned long id() const override { return static_cast<unsigned long>(m_pid); }

private:
    pid_t m_pid;
    int m_input;
    int m_output;
    std::string m_pending;
    std::optional<int> m_status;
};

} // namespace

std::unique_ptr<BackgroundChild> BackgroundChild::start(const std::vector<std::string>& argv, const Options& options)
{
    int in[2], out[2];
    // O_CLOEXEC keeps the parent's ends out of the child. If it inherited the write end of its own
    // input, close_input() would never give it an end of file.
    if (argv.empty() || pipe2(in, O_CLOEXEC) != 0)
        return nullptr;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return nullptr;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool changed = false;
        // The "=" makes the whole name match: changing PATH leaves PATHEXT alone. A change without
        // a value just removes the variable.
        for (const auto& change : options.environment)
            changed = changed || entry.rfind(change.first + "=", 0) == 0;
        if (!changed)
            env.push_back(entry);
    }
    for (const auto& [name, value] : options.environment)
        if (value)
            env.push_back(name + "=" + *value);
    std::vector<char*> envp;
    // Pointers are taken only once env is complete, since growing it could move the strings.
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (options.error_file.empty())
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 2, options.error_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While the parent held this end, read_line() would never see the output end.
    close(out[1]);
    if (error != 0) {
        close(in[1]);
        close(out[0]);
        return nullptr;
    }
    return std::make_unique<PosixBackgroundChild>(pid, in[1], out[0]);
}

} // namespace testing_support
