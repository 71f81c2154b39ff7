#pragma once
// Where an encoder hands its output, piece by piece, in order: a file being written, a socket, a
// growing buffer. A failed sink ends the encoding with its error.
#include "util/result.hpp"

#include <cstdint>
#include <functional>
#include <span>

namespace imaging {

using ByteSink = std::function<util::Status(std::span<const std::uint8_t>)>;

} // namespace imaging
