#pragma once
// How the system backs the few very large blocks the program fills at once (a 600-dpi page is
// 100 MB). With the ordinary small pages such a block takes 25 000 page faults when it is first
// written and as many pages to give back when it is freed, which cost more than drawing the cards
// on it; with the system's huge pages, where it has them, it takes about fifty. Like files.hpp,
// this needs nothing but the C++ library, so the image type uses it.
#include <cstddef>

namespace platform {

// Blocks from this size up are worth the advice.
inline constexpr std::size_t HUGE_PAGE_BLOCK_BYTES = std::size_t(32) << 20;

// Asks the system to back the whole huge pages inside [block, block + bytes) with huge pages. Only
// advice: it is called before the block is first written, and where the system declines, nothing
// changes.
void prefer_huge_pages(void* block, std::size_t bytes);

} // namespace platform
