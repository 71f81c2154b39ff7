#pragma once
// Splitting a per-row loop over up to 8 threads; internal to the imaging layer.
// A 600-dpi page is 100 MB and gains from spreading its rows over the cores; below a few megabytes
// starting the threads costs more than it saves.
#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace imaging::detail {

// Work below this many bytes runs on the calling thread alone.
inline constexpr std::size_t PARALLEL_BYTES = 4u << 20;

// Calls body(first, last) on consecutive row ranges covering [0, rows), on several threads when the
// work (`bytes` touched) is large enough to pay for starting them. `body` must not throw on the
// started threads; should it throw on this one, or the pool fail to grow, the started threads are
// still joined before the exception leaves.
template <class Body>
void parallel_rows(int rows, std::size_t bytes, const Body& body)
{
    int threads = bytes < PARALLEL_BYTES ? 1 : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    threads = std::max(1, std::min(threads, rows / 8));
    if (threads == 1) {
        body(0, rows);
        return;
    }
    int per_thread = (rows + threads - 1) / threads;
    std::vector<std::jthread> pool;
    int first = per_thread;
    for (; first < rows; first += per_thread) {
        try {
            pool.emplace_back(body, first, std::min(rows, first + per_thread));
        } catch (const std::system_error&) {
            break; // no more threads to be had: this thread does the rest
        }
    }
    body(0, per_thread);
    if (first < rows)
        body(first, rows);
    pool.clear(); // joins
}

} // namespace imaging::detail
