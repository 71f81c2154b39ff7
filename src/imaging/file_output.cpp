/*
 * Writers here report through util::Status and the reader through util::Result, so a failure at
 * any step returns early with its message. Encoded bytes arrive whole or are streamed by a
 * callback, and both routes end in the platform layer's file replacement.
 */
#include "imaging/file_output.hpp"

#include "platform/files.hpp"

namespace imaging::detail {

util::Status write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes)
{
    return platform::replace_file(path, bytes);
}

util::Status write_file_replacing(const std::string& path, const std::function<util::Status(const ByteSink&)>& produce)
{
    auto file = platform::ReplacingFile::create(path);
    if (!file)
        return file.error();
    // The sink refers to the local `file`, so `produce` must not keep it beyond this call.
    if (util::Status produced = produce([&](std::span<const std::uint8_t> bytes) { return file->write(bytes); }); !produced)
        return produced; // the temporary file goes with `file`
    return file->commit();
}

util::Status write_encoded(const std::string& path, const util::Result<std::vector<std::uint8_t>>& encoded)
{
    // A failed encode returns before `path` is touched.
    if (!encoded)
        return encoded.error();
    return write_file_replacing(path, *encoded);
}

util::Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path, std::size_t limit)
{
    using Bytes = util::Result<std::vector<std::uint8_t>>;
    platform::ReadableFile file = platform::open_for_reading(path);
    if (!file) {
        if (file.fault == platform::ReadFault::Folder || file.fault == platform::ReadFault::NotRegular)
            return Bytes::failure("Not a regular file.");
        return Bytes::failure("The file could not be opened: " + file.reason + ".");
    }
    // Checked before any byte is read; a file of exactly `limit` bytes passes.
    if (file.size > limit)
        return Bytes::failure("The file is too large to be an image we can open.");
    // The limit is passed again because a file can grow after its size was taken.
    auto bytes = platform::read_all(file, limit);
    if (!bytes)
        return Bytes::failure("The file could not be read: " + bytes.message() + ".");
    return std::move(*bytes);
}

} // namespace imaging::detail
