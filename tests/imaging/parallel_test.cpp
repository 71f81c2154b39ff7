// Splitting work over the worker threads: every row and every index once, nested calls that finish,
// and an exception that leaves through the caller only after every share has finished (a share still
// running would write into what the caller is unwinding).
#include "imaging/parallel.hpp"
#include "util/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ParallelRows, CoversEveryRowOnceAndJoinsBeforeAnExceptionLeaves)
{
    constexpr int ROWS = 4000;
    constexpr std::size_t BIG = 64u << 20; // enough bytes to share the rows
    std::vector<std::atomic<int>> seen(ROWS);
    imaging::detail::parallel_rows(ROWS, BIG, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            ++seen[static_cast<std::size_t>(y)];
    });
    for (int y = 0; y < ROWS; ++y)
        ASSERT_EQ(seen[static_cast<std::size_t>(y)], 1) << y;

    EXPECT_THROW(imaging::detail::parallel_rows(ROWS, BIG, [&](int first, int) {
        if (first == 0)
            throw std::runtime_error("out of memory on the calling thread");
    }), std::runtime_error);
}

TEST(WorkerPool, RunsEveryIndexOnceAlsoWhenCallsNest)
{
    EXPECT_GE(util::worker_count(), 1);
    EXPECT_LE(util::worker_count(), 8);
    for (int count : { 0, 1, 2, 7, 64, 1000 }) {
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count) * 5);
        // Each index runs a nested call of its own: with every thread inside an outer index, the
        // inner calls must still finish.
        util::parallel_for(count, [&](int outer) {
            util::parallel_for(5, [&](int inner) { ++seen[static_cast<std::size_t>(outer) * 5 + inner]; });
        });
        for (std::size_t i = 0; i < seen.size(); ++i)
            ASSERT_EQ(seen[i], 1) << count << " " << i;
    }
}

TEST(WorkerPool, AnExceptionLeavesAfterEveryIndexHasFinished)
{
    std::atomic<int> finished { 0 };
    try {
        util::parallel_for(16, [&](int index) {
            if (index == 3)
                throw std::runtime_error("index 3 failed");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++finished;
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "index 3 failed");
        EXPECT_EQ(finished, 15) << "the other indices ran to their end before the exception left";
    }
    // The pool is whole afterwards.
    std::atomic<int> again { 0 };
    util::parallel_for(100, [&](int) { ++again; });
    EXPECT_EQ(again, 100);
}

} // namespace
