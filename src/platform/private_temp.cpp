#include "platform/private_temp.hpp"

#include <thread>

// The part of the private print files that is the same on every system: shredding by the clock.
namespace platform {

void schedule_shredding(std::string path, std::chrono::milliseconds delay)
{
    std::thread([path = std::move(path), delay] {
        std::this_thread::sleep_for(delay);
        (void)shred_file(path);
    }).detach();
}

} // namespace platform
