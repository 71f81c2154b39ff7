#pragma once
// What the test fixtures need of the system, built for POSIX or Windows: running the tools the tests
// check their output with (qpdf, pdfinfo, python3), private scratch folders, environment overrides.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

struct ChildRun {
    int exit_code = -1; // -1 when the program could not be started or did not exit by itself
    std::string output; // what it printed on standard output; its errors are discarded
    long peak_kb = 0;   // the most memory it held at once, where the system says (POSIX)
};

// Runs `argv[0]` (found on the program search path) with the rest as its arguments and waits for it.
// An argument vector, never a shell, so that file names go through as they are.
ChildRun run_child(const std::vector<std::string>& argv);

// Changes to the environment a child is started with: a value, or nullopt to remove the name.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A program left running beside the test (a server, the program under test). Its standard input is
// a pipe that close_input() closes, its standard output a pipe read a line at a time, its errors
// appended to a file or discarded. Every wait has a bound; the destructor ends the program.
class BackgroundChild {
public:
    struct Options {
        EnvironmentChanges environment;
        std::filesystem::path error_file; // empty: errors are discarded
    };
    // Starts `argv[0]` as run_child() does; nullptr when it could not be started.
    static std::unique_ptr<BackgroundChild> start(const std::vector<std::string>& argv, const Options& options);
    static std::unique_ptr<BackgroundChild> start(const std::vector<std::string>& argv) { return start(argv, Options {}); }
    virtual ~BackgroundChild() = default;

    // The next line of its output without the line break, or nullopt when none came within `bound`.
    virtual std::optional<std::string> read_line(std::chrono::milliseconds bound) = 0;
    virtual void close_input() = 0;
    // Its exit code, or nullopt when it is still running after `bound`.
    virtual std::optional<int> wait(std::chrono::milliseconds bound) = 0;
    // Ends it at once and waits for it.
    virtual void kill() = 0;
    // The system's number for it (a process id), for finding its windows.
    virtual unsigned long id() const = 0;
};

// A new folder `<base>/<prefix><random>`, created exclusively and open to this user alone. Throws
// std::runtime_error when it cannot be made.
std::filesystem::path make_private_folder(const std::filesystem::path& base, const std::string& prefix);

// Whether this system has named pipes and device files in its folders (POSIX), which an operator can
// pick by mistake; when it has, makes one of each at `path`.
bool has_special_files();
bool make_named_pipe(const std::string& path);
bool make_device_link(const std::string& device, const std::string& path);

// Whether taking a file's permissions away keeps this process from reading it (not for root on
// POSIX; on Windows access lists decide, which the file's mode does not change).
bool modes_lock_files_away();

// Whether this is a Windows program running under wine, whose answers differ from Windows' in known
// places (its certificate store, its access lists).
bool runs_under_wine();

// Every file below `folder`, however deep (past Windows' classic 260 characters too), as UTF-8 paths
// relative to it with '/' between their parts.
std::set<std::string> files_below(const std::filesystem::path& folder);

// Sets an environment variable for this process, or removes it with nullopt.
void set_environment(const std::string& name, const std::optional<std::string>& value);

// The path of the running program, to start it again (a test case alone in a new process).
std::string this_program();

// The environment variable naming the folder the private print folder is made in (this user's
// runtime folder on POSIX, the local application data on Windows), for tests that move it.
const char* private_folder_base_variable();

// A path of the Unix side (the test print server's spool, under wine) as this program opens it:
// itself on POSIX, wine's drive for the Unix root on Windows.
std::string from_unix_path(const std::string& unix_path);

} // namespace testing_support
