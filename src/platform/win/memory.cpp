#include "platform/memory.hpp"

namespace platform {

// The C runtime allocates from the process heap, which hands every block over its virtual-allocation
// threshold (512 KiB on 64-bit Windows) to VirtualAlloc and frees it with VirtualFree: large blocks
// already go back to the system, and there is no threshold that grows after a free.
void return_large_blocks_to_system() { }

} // namespace platform
