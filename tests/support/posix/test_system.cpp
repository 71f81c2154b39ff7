/*
 * Holds the POSIX side of the test helpers: running a program to its end while collecting its
 * output, and small wrappers for folders, special files and environment variables. The functions
 * share no state of their own, but set_environment() changes what later run_child() calls pass on,
 * since those hand over the current environment.
 */
#include "test_system.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <stdexcept>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

ChildRun run_child(const std::vector<std::string>& argv)
{
    int pipe_fds[2];
    if (argv.empty() || pipe(pipe_fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or the read loop below would never reach the
    // end of the output.
    close(pipe_fds[1]);
    ChildRun result;
    if (error == 0) {
        char buffer[4096];
        ssize_t count;
        // Output is drained before the child is waited for: a child writing more than the pipe
        // holds would otherwise block for ever.
        while ((count = read(pipe_fds[0], buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
            if (count > 0)
                result.output.append(buffer, static_cast<std::size_t>(count));
        }
        int status = 0;
        struct rusage usage {};
        pid_t waited;
        while ((waited = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
        }
        // Death by a signal counts as -1, which no normal exit status can equal.
        result.exit_code = waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.peak_kb = usage.ru_maxrss;
    }
    close(pipe_fds[0]);
    return result;
}

std::filesystem::path make_private_folder(const std::filesystem::path& base, const std::string& prefix)
{
    // mkdtemp replaces the six X's in place, so the same string then holds the created folder's
    // path.
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

bool has_special_files() { return true; }
bool make_named_pipe(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }
bool make_device_link(const std::string& device, const std::string& path) { return symlink(device.c_str(), path.c_str()) == 0; }
// Root passes permission checks whatever the mode bits say, so modes deny access only to other
// users.
bool modes_lock_files_away() { return geteuid() != 0; }
bool runs_under_wine() { return false; }

void set_environment(const std::string& name, const std::optional<std::string>& value)
{
    // No value removes the variable, which differs from setting it to an empty string.
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

std::string this_program()
{
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).string();
}

const char* private_folder_base_variable() { return "XDG_RUNTIME_DIR"; }

std::string from_unix_path(const std::string& unix_path) { return unix_path; }

} // namespace testing_support

namespace testing_support {

std::set<std::string> files_below(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    // The set and the forward slashes make the result independent of directory order and
    // comparable with plain literals.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(entry.path().lexically_relative(folder).generic_string());
    return files;
}

} // namespace testing_support
