#pragma once
// The calendar time of a moment, in the machine's time zone and in UTC. The C library's own
// conversions share one static result between threads; each system has a reentrant form of its own.
// Like files.hpp, this needs nothing but the C++ library, so the PDF writer in imaging uses it too.
#include <ctime>

namespace platform {

// The moment as the clock on the wall of this machine reads it.
std::tm local_time(std::time_t moment);

// The moment in Coordinated Universal Time.
std::tm utc_time(std::time_t moment);

} // namespace platform
