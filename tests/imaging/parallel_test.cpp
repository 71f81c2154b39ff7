// Splitting rows over threads: every row once, and an exception on the calling thread's share leaves
// through the caller after the started threads are joined (a joinable thread going out of scope
// would end the process).
#include "imaging/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

TEST(ParallelRows, CoversEveryRowOnceAndJoinsBeforeAnExceptionLeaves)
{
    constexpr int ROWS = 4000;
    constexpr std::size_t BIG = 64u << 20; // enough bytes to start threads
    std::vector<std::atomic<int>> seen(ROWS);
    imaging::detail::parallel_rows(ROWS, BIG, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            ++seen[static_cast<std::size_t>(y)];
    });
    for (int y = 0; y < ROWS; ++y)
        ASSERT_EQ(seen[static_cast<std::size_t>(y)], 1) << y;

    // With threads left joinable this would abort the test process rather than throw.
    EXPECT_THROW(imaging::detail::parallel_rows(ROWS, BIG, [&](int first, int) {
        if (first == 0)
            throw std::runtime_error("out of memory on the calling thread");
    }), std::runtime_error);
}

} // namespace
