#include "platform/memory.hpp"

#include <malloc.h>

namespace platform {

namespace {

// Blocks from 1 MiB up (a 1000 × 350 RGB strip and larger) come straight from the system; smaller
// ones are too many and too short-lived to be worth a system call each.
constexpr int LARGE_BLOCK_BYTES = 1 << 20;

} // namespace

void return_large_blocks_to_system()
{
    // A fixed threshold also turns off the C library's raising of it, and with it the raising of the
    // trim threshold that goes with it: left at 128 KiB, every free that left that much at the top
    // of a thread's heap handed it back, and the next block of the same size was faulted in and
    // zeroed anew (a page drawn band by band frees and takes its working rows at every band, and a
    // seventh of a save went to the kernel). Twice the large-block size, as the library pairs them.
    (void)mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK_BYTES);
    (void)mallopt(M_TRIM_THRESHOLD, 2 * LARGE_BLOCK_BYTES);
}

} // namespace platform
