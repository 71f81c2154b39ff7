#include "imaging/file_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging::detail {

namespace {

std::string errno_text() { return std::strerror(errno); }

bool write_all(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

util::Status write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes)
{
    return write_file_replacing(path, [&](const ByteSink& sink) { return sink(bytes); });
}

util::Status write_file_replacing(const std::string& path, const std::function<util::Status(const ByteSink&)>& produce)
{
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return util::Status::failure("No file name given.");

    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        temporary = folder + "." + name + "." + suffix + ".part";
        // Exclusive creation: a file or link planted at that name is never followed or reused.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return util::Status::failure("The file could not be created: " + errno_text() + ".");
    }
    if (fd < 0)
        return util::Status::failure("No free temporary name beside the file.");

    std::string failure;
    util::Status produced = produce([&](std::span<const std::uint8_t> bytes) {
        if (write_all(fd, bytes))
            return util::Status();
        failure = errno_text();
        return util::Status::failure("The file could not be written: " + failure + ".");
    });
    bool ok = produced && ::fsync(fd) == 0;
    if (produced && !ok)
        failure = errno_text();
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno_text();
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        failure = errno_text();
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        // An encoder's own failure says what went wrong better than the file could.
        return failure.empty() ? produced : util::Status::failure("The file could not be written: " + failure + ".");
    }
    return {};
}

util::Status write_encoded(const std::string& path, const util::Result<std::vector<std::uint8_t>>& encoded)
{
    if (!encoded)
        return encoded.error();
    return write_file_replacing(path, *encoded);
}

util::Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path, std::size_t limit)
{
    using Bytes = util::Result<std::vector<std::uint8_t>>;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Bytes::failure("The file could not be opened: " + errno_text() + ".");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Bytes::failure("Not a regular file.");
    }
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        ::close(fd);
        return Bytes::failure("The file is too large to be an image we can open.");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

} // namespace imaging::detail
