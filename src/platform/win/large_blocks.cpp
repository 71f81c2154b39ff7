#include "platform/large_blocks.hpp"

namespace platform {

// Windows gives large pages only to accounts holding the "lock pages in memory" right and only to
// memory reserved for them from the start, never to a block the C library already handed out: the
// advice has nothing to ask for here.
void prefer_huge_pages(void*, std::size_t) { }

} // namespace platform
