#include "util/log.hpp"

#include <cstdio>
#include <string>

namespace util {

void log_line(std::string_view text) noexcept
{
    try {
        std::string line = "kestrolane: ";
        line.append(text);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
        // Out of memory for the line: there is nothing left to tell it with.
    }
}

} // namespace util
