#pragma once
// What the test fixtures need of the system, built for POSIX or Windows: running the tools the tests
// check their output with (qpdf, pdfinfo, python3), private scratch folders, environment overrides.
#include <filesystem>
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
