/*
 * Finds, reads and parses the configuration file in three steps, each reporting failure through
 * its return value. config_file_in joins a base folder to the file's path, read_config_text turns
 * the path into text or a reason, and parse_config_text turns text into a JSON value or nothing.
 * read_parsed chains the last two for both readers at the end, folding every failure into "no
 * value". Nothing is kept between calls, so a changed file is seen at the next one.
 */
#include "print_studio/config_reader.hpp"

#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "util/utf8.hpp"
#include "util/path_text.hpp"

#include <filesystem>

namespace kestrolane {
namespace {

// Our own file is a few hundred bytes; anything far larger is not ours to load into memory.
constexpr std::size_t MAX_CONFIG_BYTES = 1 << 20;
// Deeper nesting than any settings file needs; it also keeps the recursive writer off the stack's end.
constexpr int MAX_CONFIG_DEPTH = 64;

// Counts open brackets in one pass, without recursion, before the parser builds anything. Brackets
// inside strings do not count: {"a":"[["} reaches depth 1. Depth 64 still passes; the 65th open
// bracket gives true. Whether the brackets match is left to the parser.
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
    // A missing and an unreadable file both become "no value" here; the reason in file.error is
    // dropped.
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
    return util::utf8_of(util::path_from_utf8(*base) / CONFIG_FOLDER_NAME / CONFIG_FILE_NAME);
}

ConfigFileText read_config_text(const std::string& path)
{
    ConfigFileText result;
    if (path.empty()) {
        result.kind = ConfigFileText::Kind::Unreadable;
        result.error = "The configuration folder has not been prepared.";
        return result;
    }
    // Fills in the shared result and returns a copy, so each failing branch below is one
    // statement.
    auto unreadable = [&](std::string why) {
        result.kind = ConfigFileText::Kind::Unreadable;
        result.error = std::move(why);
        return result;
    };
    // Opened without blocking: a pipe put in the file's place must not hang the program.
    platform::ReadableFile file = platform::open_for_reading(path);
    switch (file.fault) {
    case platform::ReadFault::None: break;
    // The result still has its initial kind, Missing, and no error text.
    case platform::ReadFault::Missing: return result;
    case platform::ReadFault::NotRegular: return unreadable("Not a regular file: " + path);
    case platform::ReadFault::Folder:
    case platform::ReadFault::Other: return unreadable(file.reason + ": " + path);
    }
    // Checked before any byte is read; a file of exactly 1,048,576 bytes still passes.
    if (file.size > MAX_CONFIG_BYTES)
        return unreadable("The file is larger than " + std::to_string(MAX_CONFIG_BYTES) + " bytes: " + path);
    auto bytes = platform::read_all(file, MAX_CONFIG_BYTES);
    if (!bytes)
        return unreadable(bytes.message() + ": " + path);
    std::string text(bytes->begin(), bytes->end());
    result.kind = ConfigFileText::Kind::Read;
    result.text = std::move(text);
    return result;
}

std::optional<ConfigRecord> parse_config_text(std::string_view text)
{
    // The parser would skip a byte-order mark silently.
    if (text.starts_with("\xEF\xBB\xBF") || nested_too_deep(text))
        return std::nullopt;
    // With exceptions off, malformed text yields a discarded value instead of a throw, which the
    // next test turns into nothing.
    ConfigRecord value = ConfigRecord::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

ConfigRecord read_config_anywhere()
{
    std::optional<ConfigRecord> value = read_parsed(config_file_in(platform::appdata_folder()));
    // A file that holds an array or a number is returned as it is; the empty object stands in only
    // when there is no value.
    return value ? std::move(*value) : ConfigRecord::object();
}

std::string get_default_printer()
{
    std::optional<ConfigRecord> value = read_parsed(config_file_in(platform::appdata_folder()));
    if (!value || !value->is_object())
        return "";
    // The type is tested before get_ref, which throws for a value that is not a string. A number
    // or null under the key therefore gives "".
    auto found = value->find("default_printer");
    if (found == value->end() || !found->is_string())
        return "";
    return utf8::trim_white_space(found->get_ref<const std::string&>());
}

} // namespace kestrolane
