#include "print_studio/config_reader.hpp"

#include "platform/folders.hpp"
#include "util/utf8.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrolane {
namespace {

// Our own file is a few hundred bytes; anything far larger is not ours to load into memory.
constexpr std::size_t MAX_CONFIG_BYTES = 1 << 20;
// Deeper nesting than any settings file needs; it also keeps the recursive writer off the stack's end.
constexpr int MAX_CONFIG_DEPTH = 64;

std::string errno_text(int error, const std::string& path)
{
    return std::string(std::strerror(error)) + ": " + path;
}

bool nested_too_deep(std::string_view text)
{
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > MAX_CONFIG_DEPTH)
                return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

std::optional<ConfigRecord> read_parsed(const std::optional<std::string>& path)
{
    if (!path)
        return std::nullopt;
    ConfigFileText file = read_config_text(*path);
    if (file.kind != ConfigFileText::Kind::Read)
        return std::nullopt;
    return parse_config_text(file.text);
}

} // namespace

std::optional<std::string> config_file_in(const util::Result<std::string>& base)
{
    if (!base)
        return std::nullopt;
    return (std::filesystem::path(*base) / CONFIG_FOLDER_NAME / CONFIG_FILE_NAME).string();
}

ConfigFileText read_config_text(const std::string& path)
{
    ConfigFileText result;
    if (path.empty()) {
        result.kind = ConfigFileText::Kind::Unreadable;
        result.error = "The configuration folder has not been prepared.";
        return result;
    }
    auto unreadable = [&](std::string why) {
        result.kind = ConfigFileText::Kind::Unreadable;
        result.error = std::move(why);
        return result;
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? result : unreadable(errno_text(errno, path));
    // O_NONBLOCK: a pipe put in the file's place must not hang the program on open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return unreadable(errno_text(errno, path));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    if (::fstat(fd, &info) != 0)
        return unreadable(errno_text(errno, path));
    if (S_ISDIR(info.st_mode))
        return unreadable(errno_text(EISDIR, path));
    if (!S_ISREG(info.st_mode))
        return unreadable("Not a regular file: " + path);
    if (static_cast<std::uintmax_t>(info.st_size) > MAX_CONFIG_BYTES)
        return unreadable("The file is larger than " + std::to_string(MAX_CONFIG_BYTES) + " bytes: " + path);
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return unreadable(errno_text(errno, path));
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > MAX_CONFIG_BYTES)
            return unreadable("The file is larger than " + std::to_string(MAX_CONFIG_BYTES) + " bytes: " + path);
    }
    result.kind = ConfigFileText::Kind::Read;
    result.text = std::move(text);
    return result;
}

std::optional<ConfigRecord> parse_config_text(std::string_view text)
{
    // The parser would skip a byte-order mark silently.
    if (text.starts_with("\xEF\xBB\xBF") || nested_too_deep(text))
        return std::nullopt;
    ConfigRecord value = ConfigRecord::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

ConfigRecord read_config_anywhere()
{
    std::optional<ConfigRecord> value = read_parsed(config_file_in(platform::appdata_folder()));
    return value ? std::move(*value) : ConfigRecord::object();
}

std::string get_default_printer()
{
    std::optional<ConfigRecord> value = read_parsed(config_file_in(platform::appdata_folder()));
    if (!value || !value->is_object())
        return "";
    auto found = value->find("default_printer");
    if (found == value->end() || !found->is_string())
        return "";
    return utf8::trim_white_space(found->get_ref<const std::string&>());
}

} // namespace kestrolane
