#pragma once
// Reading the operator's configuration file without the store: the print sheets and the print
// engine ask for the configured printer at every use. The readers find the file anew at every call
// by the same rule as start-up, create nothing and write nothing. The store in the shell reads the
// file through the same pieces, so both agree on what the file holds.
#include "util/result.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kestrolane {

// The configuration record: a JSON object whose keys keep the order they were first stored in.
using ConfigRecord = nlohmann::ordered_json;

inline constexpr const char* CONFIG_FOLDER_NAME = "Kestrolane_Technology";
inline constexpr const char* CONFIG_FILE_NAME = "kestrolane_config.json";

// <base>/Kestrolane_Technology/kestrolane_config.json, or nothing when the base could not be found.
std::optional<std::string> config_file_in(const util::Result<std::string>& base);

// What reading the file gave: nothing there, its text, or a reason it could not be read.
struct ConfigFileText {
    enum class Kind { Missing, Read, Unreadable } kind = Kind::Missing;
    std::string text;
    std::string error;
};

// The file's bytes; a file far larger than a settings file, or anything but a regular file, is unreadable.
ConfigFileText read_config_text(const std::string& path);

// The JSON value of the text, or nothing when it is not JSON as the file must hold it: UTF-8
// without a byte-order mark, nested no deeper than any settings file needs.
std::optional<ConfigRecord> parse_config_text(std::string_view text);

// The file's JSON value as parsed (which need not be an object), or an empty object.
ConfigRecord read_config_anywhere();
// The stored "default_printer" without surrounding white space; "" when absent, not text or unreadable.
std::string get_default_printer();

} // namespace kestrolane
