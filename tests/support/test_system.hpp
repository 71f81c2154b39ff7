#pragma once
// What the test fixtures need of the system, built for POSIX or Windows: running the tools the tests
// check their output with (qpdf, pdfinfo, python3), private scratch folders, environment overrides.
#include <filesystem>
#include <optional>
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

// Sets an environment variable for this process, or removes it with nullopt.
void set_environment(const std::string& name, const std::optional<std::string>& value);

} // namespace testing_support
