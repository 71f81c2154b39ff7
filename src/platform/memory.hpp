#pragma once
// How the process's allocator treats the large blocks a page image, a card side or an encoder's
// buffer takes: each is given back to the system when freed. By default the C library raises its
// threshold for doing so after every large free, and later blocks of that size then stay with the
// process once freed, so one print of five card pairs left ~60 MB more resident than it needed.
namespace platform {

// Called once at start-up, before the first image is made.
void return_large_blocks_to_system();

} // namespace platform
