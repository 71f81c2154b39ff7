#pragma once
// A tool's one-time initialisation, run at its first use rather than at start-up. Success is
// remembered; a failure is not, so the next use tries again.
#include "util/result.hpp"

#include <functional>
#include <utility>

namespace util {

class ModuleInit {
public:
    explicit ModuleInit(std::function<Status()> initialise) : m_initialise(std::move(initialise)) {}

    Status ensure_loaded()
    {
        if (m_loaded)
            return {};
        Status status = m_initialise();
        m_loaded = status.ok();
        return status;
    }
    bool loaded() const { return m_loaded; }

private:
    std::function<Status()> m_initialise;
    bool m_loaded = false;
};

} // namespace util
