#pragma once
// A folder of the running test's own under the build's test output: tests run as parallel processes,
// and two that wrote the same fixed file name would read each other's half-written files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// <test output>/<group>/<suite>.<test>, created, as an absolute path: on Windows the build folder is
// named from the root of the current drive, and a tool the test hands the path to needs the drive.
inline std::filesystem::path test_output_folder(std::string_view group)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-a-test";
    for (char& c : name)
        if (c == '/')
            c = '_'; // parameterised tests carry a slash
    auto folder = std::filesystem::path(KL_TEST_OUTPUT_DIR) / group / name;
    std::filesystem::create_directories(folder);
    return std::filesystem::absolute(folder);
}

} // namespace testing_support
