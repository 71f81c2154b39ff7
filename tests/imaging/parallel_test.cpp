// Splitting work over the worker threads: every row and every index once, nested calls that finish,
// and an exception that leaves through the caller only after every share has finished (a share still
// running would write into what the caller is unwinding).
#include "imaging/parallel.hpp"
#include "util/worker_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(WorkerPool, WorkAskedForInsideAnOwnThreadScopeStaysOnThatThreadInOrder)
{
    if (util::worker_count() == 1)
        GTEST_SKIP() << "one worker: nothing is ever spread";
    EXPECT_TRUE(util::work_is_spread());
    // Each outer index is a share of spread work; what it asks for inside its scope runs on its own
    // thread, index after index, and a loop that splits its rows makes one share of them.
    util::parallel_for(4, [](int) {
        const std::thread::id self = std::this_thread::get_id();
        util::OnThisThread scope;
        EXPECT_FALSE(util::work_is_spread());
        std::vector<int> order;
        std::vector<std::thread::id> threads;
        util::parallel_for(64, [&](int inner) { // unguarded: one thread, or the test fails under TSan too
            order.push_back(inner);
            threads.push_back(std::this_thread::get_id());
        });
        std::vector<int> expected(64);
        for (int i = 0; i < 64; ++i)
            expected[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(order, expected);
        EXPECT_TRUE(std::all_of(threads.begin(), threads.end(), [&](std::thread::id id) { return id == self; }));
        int shares = 0;
        imaging::detail::parallel_rows(4000, 64u << 20, [&](int first, int last) {
            ++shares;
            EXPECT_EQ(first, 0);
            EXPECT_EQ(last, 4000);
        });
        EXPECT_EQ(shares, 1);
        {
            util::OnThisThread nested;
            EXPECT_FALSE(util::work_is_spread());
        }
        EXPECT_FALSE(util::work_is_spread()) << "the outer scope still holds";
    });
    EXPECT_TRUE(util::work_is_spread()) << "every scope has ended";
    // Outside any scope, large work is shared again.
    std::atomic<int> shares = 0;
    imaging::detail::parallel_rows(4000, 64u << 20, [&](int, int) { ++shares; });
    EXPECT_EQ(shares.load(), util::worker_count());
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
