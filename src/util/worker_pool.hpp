#pragma once
// The program's one set of worker threads. Pixel work on a large image (a 600-dpi page, a 12 MP
// photo) is spread over the cores through here, and only through here: the threads are started once,
// at the first call that wants them, and wait for work after that, so that a face photo redrawn at
// every slider movement can share its rows too instead of paying for new threads each time.
//
// A task may itself call parallel_for (a card strip drawn on a worker resamples its card): the
// calling thread always works through the indices itself, and waits only for indices other threads
// have already taken, so nesting never deadlocks; it may only run with fewer threads. For the same
// reason a process forked after the threads started (a benchmark's measured child) still gets every
// call done, on its calling thread alone: fork before the first pixel work to measure the threads.
#include <functional>

namespace util {

// The number of threads work is spread over: the machine's cores, at least 1 and at most 8 (the
// counters' machines have up to 8 useful cores; more threads only add memory). Read once.
int worker_count();

// Calls body(i) once for every i in [0, count), on the calling thread and up to worker_count() − 1
// pool threads, and returns when every call has returned. When calls throw, the first exception
// leaves through the caller after all calls have finished. When no thread can be started, the
// calling thread does everything.
void parallel_for(int count, const std::function<void(int index)>& body);

// While one lives on a thread, the work that thread asks for is its own: parallel_for calls made
// there run every index on that thread, in order, and work_is_spread() says so to loops that split
// themselves before they ask. For work that is spread over the threads already, a share each (a page
// encoded a band per thread): a share split again only repeats the rows the pieces overlap by and
// waits on threads that are busy with shares of their own. Scopes nest.
class OnThisThread {
public:
    OnThisThread();
    ~OnThisThread();
    OnThisThread(const OnThisThread&) = delete;
    OnThisThread& operator=(const OnThisThread&) = delete;
};

// Whether parallel_for would spread work asked for on the calling thread: false inside an
// OnThisThread scope, or with one worker.
bool work_is_spread();

} // namespace util
