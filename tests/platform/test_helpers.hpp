#pragma once
// Shared pieces of the platform tests: scratch folders, running a tool, environment overrides.
#include "test_system.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kltest {

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// A fresh folder under the test output folder, removed afterwards.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
    {
        // Absolute, so that on Windows it names its drive and a Linux tool under wine is handed it
        // in its Unix form.
        std::filesystem::path base = std::filesystem::absolute(KL_TEST_OUTPUT_DIR);
        std::filesystem::create_directories(base);
        m_path = testing_support::make_private_folder(base, name + ".").string();
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sets an environment variable (or unsets it with nullopt) for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        testing_support::set_environment(name, value);
    }
    ~ScopedEnv()
    {
        testing_support::set_environment(m_name, m_old);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

struct RunResult {
    int exit_code = -1;
    std::string output;
};

// Runs a program (found in PATH) with an argument vector and collects its standard output.
inline RunResult run(const std::vector<std::string>& argv)
{
    testing_support::ChildRun child = testing_support::run_child(argv);
    return { child.exit_code, std::move(child.output) };
}

// The value after "<key>:" in pdfinfo's output, trimmed; empty when absent.
inline std::string pdfinfo_field(const std::string& pdf, const std::string& key)
{
    std::string output = run({ "pdfinfo", pdf }).output;
    auto at = output.find(key + ":");
    if (at == std::string::npos)
        return {};
    auto start = output.find_first_not_of(' ', at + key.size() + 1);
    auto end = output.find('\n', start);
    return output.substr(start, end - start);
}

} // namespace kltest
