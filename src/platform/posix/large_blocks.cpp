#include "platform/large_blocks.hpp"

#include <cstdint>
#include <sys/mman.h>

namespace platform {

namespace {

// The huge page of x86-64 and of arm64 with 4 KiB pages.
constexpr std::uintptr_t HUGE_PAGE_BYTES = std::uintptr_t(2) << 20;

} // namespace

void prefer_huge_pages(void* block, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    auto start = reinterpret_cast<std::uintptr_t>(block);
    std::uintptr_t first = (start + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    std::uintptr_t end = (start + bytes) & ~(HUGE_PAGE_BYTES - 1);
    if (end > first)
        (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace platform
