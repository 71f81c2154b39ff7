#include "util/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace util {
namespace {

// One parallel_for call. Indices are taken one at a time by whoever is free; the caller waits only
// for `finished` to reach `count`.
struct Job {
    const std::function<void(int)>* body = nullptr;
    int count = 0;
    std::atomic<int> next { 0 };
    std::atomic<int> finished { 0 };
    std::mutex mutex; // guards `failure` and the wait for the end
    std::condition_variable ended;
    std::exception_ptr failure;

    // Works through indices until none is left to take.
    void work()
    {
        for (int i; (i = next.fetch_add(1)) < count;) {
            try {
                (*body)(i);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
            }
            if (finished.fetch_add(1) + 1 == count) {
                std::lock_guard lock(mutex);
                ended.notify_all();
            }
        }
    }
};

class Pool {
public:
    static Pool& instance()
    {
        // Never destroyed: threads that wait for work at exit must not find their pool gone.
        static Pool* pool = new Pool;
        return *pool;
    }

    void run(int count, const std::function<void(int)>& body)
    {
        auto job = std::make_shared<Job>();
        job->body = &body;
        job->count = count;
        {
            std::lock_guard lock(m_mutex);
            start_threads();
            m_jobs.push_back(job);
        }
        m_wake.notify_all();
        job->work();
        {
            std::unique_lock lock(job->mutex);
            job->ended.wait(lock, [&] { return job->finished.load() == count; });
        }
        {
            std::lock_guard lock(m_mutex);
            std::erase(m_jobs, job);
        }
        if (job->failure)
            std::rethrow_exception(job->failure);
    }

private:
    // Under m_mutex.
    void start_threads()
    {
        if (m_started)
            return;
        m_started = true;
        for (int t = 1; t < worker_count(); ++t) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error&) {
                break; // fewer threads: the callers do more of the work themselves
            }
        }
    }

    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_jobs.empty(); });
            std::shared_ptr<Job> job = m_jobs.front();
            if (job->next.load() >= job->count) {
                // Every index is taken: the job waits only for its caller to collect it.
                m_jobs.pop_front();
                continue;
            }
            lock.unlock();
            job->work();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_jobs;
    bool m_started = false;
};

// How many OnThisThread scopes live on this thread.
thread_local int t_scopes_on_this_thread = 0;

} // namespace

OnThisThread::OnThisThread() { ++t_scopes_on_this_thread; }
OnThisThread::~OnThisThread() { --t_scopes_on_this_thread; }

bool work_is_spread() { return t_scopes_on_this_thread == 0 && worker_count() > 1; }

int worker_count()
{
    static const int count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return count;
}

void parallel_for(int count, const std::function<void(int index)>& body)
{
    if (count <= 0)
        return;
    if (count == 1 || !work_is_spread()) {
        std::exception_ptr failure;
        for (int i = 0; i < count; ++i) {
            try {
                body(i);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    Pool::instance().run(count, body);
}

} // namespace util
