#pragma once
// Writing and reading whole files for the codecs; internal to the imaging layer.
#include "imaging/byte_sink.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imaging::detail {

// Writes `bytes` to a new file beside `path` (created exclusively), flushes it and renames it over
// `path`. On any failure the temporary file is removed and an existing `path` is left as it was.
util::Status write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes);

// The same, with the bytes made while they are written: `produce` hands them to the sink it is
// given, in order; its failure (or the sink's) leaves no file, as above.
util::Status write_file_replacing(const std::string& path, const std::function<util::Status(const ByteSink&)>& produce);

// Writes an encoder's result as write_file_replacing does, or passes its error on.
util::Status write_encoded(const std::string& path, const util::Result<std::vector<std::uint8_t>>& encoded);

// The whole regular file at `path`, refused when larger than `limit` bytes.
util::Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path, std::size_t limit);

} // namespace imaging::detail
