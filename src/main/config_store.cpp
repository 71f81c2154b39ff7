#include "main/config_store.hpp"

#include "platform/folders.hpp"
#include "tk/dialogs.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrolane {
namespace {

constexpr const char* CONFIG_FOLDER_NAME = "Kestrolane_Technology";
constexpr const char* CONFIG_FILE_NAME = "kestrolane_config.json";
// Our own file is a few hundred bytes; anything far larger is not ours to load into memory.
constexpr std::size_t MAX_CONFIG_BYTES = 1 << 20;
// Deeper nesting than any settings file needs; it also keeps the recursive writer off the stack's end.
constexpr int MAX_CONFIG_DEPTH = 64;

struct StorePaths {
    std::string appdata_dir;
    std::string config_file;
};
StorePaths& store_paths()
{
    static StorePaths paths;
    return paths;
}

std::string errno_text(int error, const std::string& path)
{
    return std::string(std::strerror(error)) + ": " + path;
}

std::optional<std::string> config_file_in(const util::Result<std::string>& base)
{
    if (!base)
        return std::nullopt;
    return (std::filesystem::path(*base) / CONFIG_FOLDER_NAME / CONFIG_FILE_NAME).string();
}

// What reading the file gave: nothing there, its text, or a reason it could not be read.
struct FileText {
    enum class Kind { Missing, Read, Unreadable } kind = Kind::Missing;
    std::string text;
    std::string error;
};

FileText read_config_text(const std::string& path)
{
    FileText result;
    if (path.empty()) {
        result.kind = FileText::Kind::Unreadable;
        result.error = "The configuration folder has not been prepared.";
        return result;
    }
    auto unreadable = [&](std::string why) {
        result.kind = FileText::Kind::Unreadable;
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
    result.kind = FileText::Kind::Read;
    result.text = std::move(text);
    return result;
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

// The JSON value of the text, or nothing when it is not JSON as the file must hold it: UTF-8
// without a byte-order mark (the parser would skip one silently).
std::optional<ConfigRecord> parse_config_text(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF") || nested_too_deep(text))
        return std::nullopt;
    ConfigRecord value = ConfigRecord::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<ConfigRecord> read_parsed(const std::optional<std::string>& path)
{
    if (!path)
        return std::nullopt;
    FileText file = read_config_text(*path);
    if (file.kind != FileText::Kind::Read)
        return std::nullopt;
    return parse_config_text(file.text);
}

struct StoredConfig {
    ConfigRecord record = ConfigRecord::object();
    util::Status readable;
};

StoredConfig read_stored_config()
{
    StoredConfig stored;
    FileText file = read_config_text(CONFIG_FILE());
    if (file.kind == FileText::Kind::Unreadable) {
        stored.readable = util::Status::failure(file.error);
        return stored;
    }
    if (file.kind == FileText::Kind::Missing)
        return stored;
    std::optional<ConfigRecord> value = parse_config_text(file.text);
    if (!value)
        return stored; // damaged: the next save replaces it
    if (value->is_object()) {
        stored.record = std::move(*value);
        return stored;
    }
    // Valid JSON of the wrong shape is put right at once; if that fails, the next save tries again.
    (void)write_config(ConfigRecord::object());
    return stored;
}

util::Status write_all(int fd, const std::string& text, const std::string& path)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return util::Status::failure(errno_text(errno, path));
        }
        done += static_cast<std::size_t>(wrote);
    }
    return {};
}

void sync_folder(const std::string& file)
{
    std::string folder = std::filesystem::path(file).parent_path().string();
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string trim_white_space(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\v\f\r";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

util::Status prepare_config_store()
{
    util::Result<std::string> base = platform::appdata_folder();
    if (!base)
        return util::Status::failure(base.message());
    std::filesystem::path folder = std::filesystem::path(*base) / CONFIG_FOLDER_NAME;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return util::Status::failure("Cannot create the configuration folder " + folder.string()
            + (error ? ": " + error.message() : std::string()));
    store_paths().appdata_dir = folder.string();
    store_paths().config_file = (folder / CONFIG_FILE_NAME).string();
    return {};
}

const std::string& APPDATA_DIR() { return store_paths().appdata_dir; }
const std::string& CONFIG_FILE() { return store_paths().config_file; }

std::string format_config(const ConfigRecord& config)
{
    // Invalid UTF-8 in a text (a printer name from outside, say) is written as U+FFFD instead of
    // failing the save. Line breaks inside texts are escaped, so every raw "\n" ends a line.
    std::string json = config.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string text;
    text.reserve(json.size() + json.size() / 8);
    for (char c : json) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

util::Status write_config(const ConfigRecord& config)
{
    const std::string& target = CONFIG_FILE();
    if (target.empty())
        return util::Status::failure("The configuration folder has not been prepared.");
    const std::string tmp_file = target + ".tmp";
    std::string text;
    try {
        text = format_config(config);
    } catch (const std::exception& e) {
        return util::Status::failure(e.what());
    }

    // A leftover from a failed save is ours; it is removed rather than reused so that the new file is
    // created afresh, private, and never through a link someone left in its place.
    if (::unlink(tmp_file.c_str()) != 0 && errno != ENOENT)
        return util::Status::failure(errno_text(errno, tmp_file));
    int fd = ::open(tmp_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return util::Status::failure(errno_text(errno, tmp_file));
    util::Status written = write_all(fd, text, tmp_file);
    if (written && ::fsync(fd) != 0)
        written = util::Status::failure(errno_text(errno, tmp_file));
    if (::close(fd) != 0 && written)
        written = util::Status::failure(errno_text(errno, tmp_file));
    if (!written)
        return written;

    // Renaming ignores the target's own permissions; a file the operator marked read-only is meant
    // to stay as it is.
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0)
        return util::Status::failure(errno_text(EACCES, target) + " (the file is read-only)");
    if (::rename(tmp_file.c_str(), target.c_str()) != 0)
        return util::Status::failure(errno_text(errno, target));
    sync_folder(target);
    return {};
}

ConfigRecord load_config()
{
    return read_stored_config().record;
}

util::Status save_config(const ConfigRecord& data_dict)
{
    util::Status saved;
    try {
        StoredConfig stored = read_stored_config();
        if (!stored.readable) {
            saved = util::Status::failure("The stored settings cannot be read, so they are not replaced. " + stored.readable.message());
        } else {
            if (data_dict.is_object()) {
                for (const auto& [key, value] : data_dict.items())
                    stored.record[key] = value;
            }
            saved = write_config(stored.record);
        }
    } catch (const std::exception& e) {
        saved = util::Status::failure(e.what());
    }
    if (!saved) {
        try {
            tk::dialogs().show_error("System Error", "Cannot save settings!\nReason: " + saved.message());
        } catch (...) {
            // Without a message box there is nobody left to tell.
        }
    }
    return saved;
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
    return trim_white_space(found->get_ref<const std::string&>());
}

} // namespace kestrolane
