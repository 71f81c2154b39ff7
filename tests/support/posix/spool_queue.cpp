/*
 * Creates a raw print queue through lpadmin, falls back to the shared one if that fails, and
 * removes only a queue it created.
 */
#include "print_spool.hpp"

#include "test_system.hpp"

#include <cstdlib>
#include <unistd.h>

namespace testing_support {

SpoolQueue::SpoolQueue()
{
    const char* server = std::getenv("CUPS_SERVER");
    const char* shared = std::getenv("KL_CUPS_FILE_QUEUE");
    if (!server || !shared)
        return;
    static int made = 0;
    // The process id separates programs, the counter queues within one.
    const std::string own = "kl-spool-" + std::to_string(getpid()) + "-" + std::to_string(++made);
    m_own = run_child({ "lpadmin", "-h", server, "-p", own, "-E", "-v", "file:/dev/null", "-m", "raw" }).exit_code == 0;
    m_name = m_own ? own : shared;
}

SpoolQueue::~SpoolQueue()
{
    if (m_own)
        (void)run_child({ "lpadmin", "-h", std::getenv("CUPS_SERVER"), "-x", m_name });
}

} // namespace testing_support
