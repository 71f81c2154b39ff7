// Threads, locks and the deadline that the C code below the platform layer uses (the PDF reader's
// bands and its render time limit), held to their contract on each system.
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

TEST(Threads, ThreadsRunTheirBodyUnderOneLockAndAreJoined)
{
    struct Shared {
        kl_mutex* lock;
        long counter;
    } shared { kl_mutex_new(), 0 };
    ASSERT_NE(shared.lock, nullptr);
    const auto add = [](void* argument) {
        auto* s = static_cast<Shared*>(argument);
        for (int i = 0; i < 100000; ++i) {
            kl_mutex_lock(s->lock);
            s->counter = s->counter + 1; // not atomic: only the lock keeps every increment
            kl_mutex_unlock(s->lock);
        }
    };
    kl_thread* threads[4];
    for (kl_thread*& thread : threads) {
        thread = kl_thread_start(add, &shared);
        ASSERT_NE(thread, nullptr);
    }
    for (kl_thread* thread : threads)
        kl_thread_join(thread);
    EXPECT_EQ(shared.counter, 400000);
    kl_mutex_free(shared.lock);
    kl_mutex_free(nullptr);
}

// The PDF reader's bands try a busy lock a while before they wait on it: a try takes a free lock and
// leaves one another thread holds.
TEST(Threads, ATryTakesAFreeLockAndLeavesAHeldOne)
{
    kl_mutex* lock = kl_mutex_new();
    ASSERT_NE(lock, nullptr);
    const auto try_elsewhere = [lock] { return std::async(std::launch::async, [lock] {
        const int took = kl_mutex_trylock(lock);
        if (took)
            kl_mutex_unlock(lock);
        return took;
    }).get(); };
    kl_mutex_lock(lock);
    EXPECT_EQ(try_elsewhere(), 0) << "held by this thread";
    kl_mutex_unlock(lock);
    EXPECT_EQ(try_elsewhere(), 1) << "free";
    ASSERT_EQ(kl_mutex_trylock(lock), 1);
    EXPECT_EQ(try_elsewhere(), 0) << "taken by a try";
    kl_mutex_unlock(lock);
    kl_mutex_free(lock);
}

TEST(Threads, ADeadlineFiresOnceWhenItPassesAndNeverWhenEndedFirst)
{
    struct Watched {
        std::atomic<int> fired { 0 };
        std::promise<void> done;
    };
    const auto fire = [](void* argument) {
        auto* watched = static_cast<Watched*>(argument);
        if (watched->fired.fetch_add(1) == 0)
            watched->done.set_value();
    };

    Watched passed;
    kl_deadline* soon = kl_deadline_start(0, fire, &passed);
    ASSERT_NE(soon, nullptr);
    passed.done.get_future().wait(); // no time is asserted: it fires, however late
    EXPECT_EQ(kl_deadline_end(soon), 1);
    EXPECT_EQ(passed.fired.load(), 1);

    Watched ended;
    kl_deadline* later = kl_deadline_start(3600 * 1000L, fire, &ended);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(kl_deadline_end(later), 0);
    EXPECT_EQ(ended.fired.load(), 0);
}

} // namespace
