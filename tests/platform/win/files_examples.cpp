// Windows' examples and file helpers for the files contract (files_contract.hpp).
#include "../files_contract.hpp"
#include "support.hpp"

#include <algorithm>

namespace kltest::files {

using namespace kltest::win;

// The scratch folder is held through a shared pointer, so it outlasts this constructor and stays
// for as long as an owner of it remains.
Folder::Folder(const std::string& name)
{
    auto owner = std::make_shared<ScratchFolder>(name);
    m_path = owner->path();
    m_owner = owner;
}

std::string Folder::operator/(const std::string& name) const { return m_path + "\\" + name; }

void write_file(const std::string& path, const std::string& content) { kltest::win::write_file(path, content); }

// A file that cannot be read gives the same empty string as an empty file.
std::string read_file(const std::string& path) { return kltest::win::read_file(path).value_or(""); }

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names = folder_entries(folder);
    // Sorted, so that comparisons do not depend on the order in which the file system lists names.
    std::sort(names.begin(), names.end());
    return names;
}

// SetFileAttributesW replaces the attributes rather than adding to them, so the archive bit is
// named along with the read-only one.
void mark_read_only(const std::string& path) { SetFileAttributesW(wide_path(path).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE); }

bool is_read_only(const std::string& path) { return (attributes(path) & FILE_ATTRIBUTE_READONLY) != 0; }

// Each entry pairs a label and the fault expected on reading with a function that builds the path
// inside a given folder.
std::vector<NotAFile> not_files()
{
    using platform::ReadFault;
    return {
        { "a folder", ReadFault::Folder,
            [](const Folder& folder) {
                // The folder is made when the example is used, not when the list is built.
                CreateDirectoryW(widen(folder / "a folder").c_str(), nullptr);
                return folder / "a folder";
            } },
        // Device names open the device wherever they are written.
        { "the NUL device", ReadFault::NotRegular, [](const Folder&) { return std::string("NUL"); } },
        { "NUL in a folder", ReadFault::NotRegular, [](const Folder& folder) { return folder / "NUL"; } },
        // A serial port may wait for its line: only saved over.
        { "COM1 in a folder", std::nullopt, [](const Folder& folder) { return folder / "COM1"; } },
    };
}

std::string missing_reason() { return {}; }

} // namespace kltest::files
