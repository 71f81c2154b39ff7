// C++'s threads, mutexes and steady clock behind threads.h. Nothing escapes into the C callers: a
// thread or a deadline the system cannot start is a null result, never an exception.
#include "platform/threads.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct kl_mutex {
    std::mutex mutex;
};

struct kl_thread {
    std::thread thread;
};

// `lock` guards `ended` and `fired`, which the caller and the watching thread share.
struct kl_deadline {
    std::mutex lock;
    std::condition_variable wake;
    bool ended = false;
    bool fired = false;
    std::thread thread;
};

extern "C" {

kl_mutex* kl_mutex_new(void)
{
    return new (std::nothrow) kl_mutex;
}

void kl_mutex_free(kl_mutex* mutex) { delete mutex; }

void kl_mutex_lock(kl_mutex* mutex) { mutex->mutex.lock(); }

int kl_mutex_trylock(kl_mutex* mutex) { return mutex->mutex.try_lock() ? 1 : 0; }

void kl_mutex_unlock(kl_mutex* mutex) { mutex->mutex.unlock(); }

kl_thread* kl_thread_start(void (*body)(void*), void* argument)
{
    // If the thread cannot start, the unique_ptr frees the object on the way to the catch.
    try {
        auto thread = std::make_unique<kl_thread>();
        thread->thread = std::thread(body, argument);
        return thread.release();
    } catch (...) {
        return nullptr;
    }
}

void kl_thread_join(kl_thread* thread)
{
    // Destroying a std::thread that is still joinable terminates the program, so the join must
    // come before the delete.
    thread->thread.join();
    delete thread;
}

kl_deadline* kl_deadline_start(long milliseconds, void (*fire)(void*), void* argument)
{
    try {
        auto deadline = std::make_unique<kl_deadline>();
        // Fixed before the thread starts, so a slow start does not lengthen the deadline.
        const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        kl_deadline* watched = deadline.get();
        deadline->thread = std::thread([watched, at, fire, argument] {
            std::unique_lock lock(watched->lock);
            // The predicate is tested before the first wait too, so an end that comes early is not
            // missed. False means the time passed with `ended` still unset.
            if (!watched->wake.wait_until(lock, at, [watched] { return watched->ended; })) {
                watched->fired = true;
                // Runs with `lock` held: kl_deadline_end blocks until it returns, so `fire` must
                // not call that function itself.
                fire(argument);
            }
        });
        return deadline.release();
    } catch (...) {
        return nullptr;
    }
}

int kl_deadline_end(kl_deadline* deadline)
{
    {
        std::lock_guard lock(deadline->lock);
        deadline->ended = true;
    }
    deadline->wake.notify_one();
    // After the join nothing else touches the object, so `fired` is read without the lock and the
    // delete can follow.
    deadline->thread.join();
    const int fired = deadline->fired ? 1 : 0;
    delete deadline;
    return fired;
}

} // extern "C"
