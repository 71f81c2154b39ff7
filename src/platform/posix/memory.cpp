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
    // A fixed threshold also turns off the C library's raising of it.
    (void)mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK_BYTES);
}

} // namespace platform
