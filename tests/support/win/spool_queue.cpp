/*
 * Names the queue from KL_CUPS_FILE_QUEUE; when that is unset, m_name stays as initialised.
 */
#include "print_spool.hpp"

#include <cstdlib>

namespace testing_support {

SpoolQueue::SpoolQueue()
{
    if (const char* shared = std::getenv("KL_CUPS_FILE_QUEUE"))
        m_name = shared;
}

SpoolQueue::~SpoolQueue() = default;

} // namespace testing_support
