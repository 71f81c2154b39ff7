#pragma once
// The message of the exception being handled, for the error boxes that name what failed.
#include <exception>
#include <string>

namespace util {

// Call only inside a catch block.
inline std::string current_exception_text()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace util
