/*
 * Splits a moment into calendar fields, by this computer's time zone or in UTC.
 */
#include "platform/local_time.hpp"

namespace platform {

std::tm local_time(std::time_t moment)
{
    std::tm result {};
    ::localtime_s(&result, &moment);
    return result;
}

std::tm utc_time(std::time_t moment)
{
    std::tm result {};
    ::gmtime_s(&result, &moment);
    return result;
}

} // namespace platform
