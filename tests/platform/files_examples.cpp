// This system's examples and file helpers for the files contract (files_contract.hpp).
#include "files_contract.hpp"
#include "test_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kltest::files {

// The scratch folder is held through a shared_ptr<void>, which still runs the right destructor.
// Copies of a Folder share it, and the last one to go releases it.
Folder::Folder(const std::string& name)
{
    auto owner = std::make_shared<kltest::ScratchFolder>(name);
    m_path = owner->path();
    m_owner = owner;
}

std::string Folder::operator/(const std::string& name) const { return m_path + "/" + name; }

void write_file(const std::string& path, const std::string& content) { kltest::write_file(path, content); }

std::string read_file(const std::string& path) { return kltest::read_file(path); }

// A directory is listed in no particular order, so the names are sorted to let tests compare whole
// vectors. Names starting with a dot are included, which is how a hidden temporary file shows up.
std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void mark_read_only(const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0444), 0); }

bool is_read_only(const std::string& path)
{
    struct stat info {};
    // 0222 holds the write bits of owner, group and others: 0444 leaves 0 and counts as read-only,
    // 0644 leaves 0200 and does not. A failed stat gives false.
    return stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
}

std::vector<NotAFile> not_files()
{
    using platform::ReadFault;
    return {
        // A pipe without a writer would hold a blocking open for ever.
        { "a named pipe", ReadFault::NotRegular,
            [](const Folder& folder) {
                // mkfifo fails if the name is taken, so each example can be planted only once in a
                // Folder.
                EXPECT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
                return folder / "pipe";
            } },
        { "a folder", ReadFault::Folder,
            [](const Folder& folder) {
                EXPECT_TRUE(fs::create_directory(folder / "folder"));
                return folder / "folder";
            } },
        { "a device", ReadFault::NotRegular,
            [](const Folder& folder) {
                // A link to an existing device needs no special rights, whereas making a device
                // node would.
                EXPECT_EQ(symlink("/dev/zero", (folder / "device").c_str()), 0);
                return folder / "device";
            } },
    };
}

std::string missing_reason() { return "No such file or directory"; }

} // namespace kltest::files
