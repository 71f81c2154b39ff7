#pragma once
// The contract of platform/files.hpp that holds on every system: written once
// (files_contract_test.cpp) and compiled into each system's platform tests, over examples and file
// helpers that each system supplies (files_examples.cpp here, win/files_examples.cpp on Windows).
#include "platform/files.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kltest::files {

// A fresh folder for one test, removed with what is in it afterwards.
class Folder {
public:
    explicit Folder(const std::string& name);
    const std::string& path() const { return m_path; }
    // A name in the folder, joined with the system's separator.
    std::string operator/(const std::string& name) const;

private:
    std::string m_path;
    std::shared_ptr<void> m_owner; // the system's own scratch folder
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path); // "" when it cannot be read
// The names in a folder, sorted.
std::vector<std::string> entries(const std::string& folder);
void mark_read_only(const std::string& path);
bool is_read_only(const std::string& path);

// Something that is not a regular file, planted by the test: the path it is at (in `folder`, or a
// name the system keeps for a device), and the fault opening it for reading gives (none where this
// system cannot be asked to read it without waiting).
struct NotAFile {
    const char* what;
    std::optional<platform::ReadFault> read_fault;
    std::function<std::string(const Folder& folder)> plant;
};
std::vector<NotAFile> not_files();

// The system's words for a missing file, where they are fixed ("" where they are not).
std::string missing_reason();

} // namespace kltest::files
