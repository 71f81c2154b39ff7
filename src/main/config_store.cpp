#include "main/config_store.hpp"

#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "tk/dialogs.hpp"
#include "util/path_text.hpp"

#include <filesystem>
#include <optional>

namespace kestrolane {
namespace {

struct StorePaths {
    std::string appdata_dir;
    std::string config_file;
};
StorePaths& store_paths()
{
    static StorePaths paths;
    return paths;
}

struct StoredConfig {
    ConfigRecord record = ConfigRecord::object();
    util::Status readable;
};

StoredConfig read_stored_config()
{
    StoredConfig stored;
    ConfigFileText file = read_config_text(CONFIG_FILE());
    if (file.kind == ConfigFileText::Kind::Unreadable) {
        stored.readable = util::Status::failure(file.error);
        return stored;
    }
    if (file.kind == ConfigFileText::Kind::Missing)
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

} // namespace

util::Status prepare_config_store()
{
    util::Result<std::string> base = platform::appdata_folder();
    if (!base)
        return util::Status::failure(base.message());
    std::filesystem::path folder = util::path_from_utf8(*base) / CONFIG_FOLDER_NAME;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return util::Status::failure("Cannot create the configuration folder " + util::utf8_of(folder)
            + (error ? ": " + error.message() : std::string()));
    store_paths().appdata_dir = util::utf8_of(folder);
    store_paths().config_file = util::utf8_of(folder / CONFIG_FILE_NAME);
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

    // The settings are written privately when first made; a file the operator marked read-only is
    // meant to stay as it is (renaming would ignore its permissions). Every failure removes the
    // temporary file again.
    auto file = platform::ReplacingFile::create(target,
        { .temporary_path = tmp_file, .new_file_mode = platform::NewFileMode::Private, .read_only = platform::ReadOnlyTarget::Refuse });
    if (!file)
        return file.error();
    if (util::Status written = file->write(text); !written)
        return written;
    return file->commit();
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

} // namespace kestrolane
