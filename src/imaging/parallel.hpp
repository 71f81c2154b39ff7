#pragma once
// Splitting a per-row loop over the program's worker threads: for the imaging layer's loops and the
// pixel loops of the tools above it.
// A 600-dpi page is 100 MB and gains from spreading its rows over the cores; the threads wait in
// util's pool, so handing a share to one costs microseconds, but below a few hundred kilobytes even
// that is more than the rows take.
#include "util/worker_pool.hpp"

#include <algorithm>
#include <cstddef>

namespace imaging::detail {

// Work below this many bytes runs on the calling thread alone.
inline constexpr std::size_t PARALLEL_BYTES = 256u << 10;

// The number of shares parallel_rows makes of `rows` rows touching `bytes` bytes: 1 below
// PARALLEL_BYTES or inside a util::OnThisThread scope, else one per worker thread, never fewer than
// 8 rows a share.
inline int row_shares(int rows, std::size_t bytes)
{
    int shares = bytes < PARALLEL_BYTES || !util::work_is_spread() ? 1 : util::worker_count();
    return std::max(1, std::min(shares, rows / 8));
}

// Calls body(first, last) on consecutive row ranges covering [0, rows), on several threads when the
// work (`bytes` touched) is large enough to pay for it. Returns when every range is done; an
// exception from any range leaves through the caller after that.
template <class Body>
void parallel_rows(int rows, std::size_t bytes, const Body& body)
{
    const int shares = row_shares(rows, bytes);
    if (shares == 1) {
        body(0, rows);
        return;
    }
    const int per_share = (rows + shares - 1) / shares;
    util::parallel_for((rows + per_share - 1) / per_share, [&](int share) {
        const int first = share * per_share;
        body(first, std::min(rows, first + per_share));
    });
}

} // namespace imaging::detail
