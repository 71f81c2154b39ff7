#pragma once
// The print-file folder of a test's own: a fresh private folder "kestrolane" inside a scratch
// folder that stands for the login's runtime folder (XDG_RUNTIME_DIR on Linux) or its local
// application data (LOCALAPPDATA on Windows); each system reads its own and ignores the other.
#include "print_studio/temp_print_files.hpp"
#include "../platform/test_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace temp_print_testing {

namespace fs = std::filesystem;

inline std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TempPrintFiles : public ::testing::Test {
protected:
    kltest::ScratchFolder tmp { "temp-prints" };
    kltest::ScopedEnv runtime_dir { "XDG_RUNTIME_DIR", tmp.path() };
    kltest::ScopedEnv local_appdata { "LOCALAPPDATA", fs::absolute(tmp.path()).string() };

    std::string print_folder()
    {
        auto folder = kestrolane::temp_print_folder();
        EXPECT_TRUE(folder.ok()) << folder.message();
        return folder.ok() ? *folder : std::string();
    }
};

} // namespace temp_print_testing
