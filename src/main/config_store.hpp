#pragma once
// The operator's few settings, kept as one JSON object in "kestrolane_config.json" in the per-user
// configuration folder. Every read goes to the file; nothing is cached. Writes merge into what is
// stored and replace the file in one step through a temporary file beside it.
#include "print_studio/config_reader.hpp"
#include "util/result.hpp"

#include <string>

namespace kestrolane {

// Start-up's part of the store: computes APPDATA_DIR and CONFIG_FILE from $APPDATA (the home folder
// when it is unset or empty) and creates the folder with its missing parents. A failure means the
// program cannot start. Called once by start-up; tests call it again after moving $APPDATA.
util::Status prepare_config_store();

// The configuration folder and file; empty until prepare_config_store() succeeded.
const std::string& APPDATA_DIR();
const std::string& CONFIG_FILE();

// The stored record, or an empty one when the file is missing, cannot be read, is not JSON or holds
// JSON that is not an object (such a file is rewritten as "{}"). Never fails.
ConfigRecord load_config();

// Merges the top-level keys of `data_dict` into the stored record and writes it. On failure shows
// "System Error" / "Cannot save settings!\nReason: ..." itself; the result only tells the caller
// whether the settings were stored. A file that exists but cannot be read is not replaced, so that
// a save never silently throws away settings it could not see.
util::Status save_config(const ConfigRecord& data_dict);

// Writes `config` over CONFIG_FILE atomically (through CONFIG_FILE + ".tmp"), keeping the replaced
// file's permissions (a new one is readable by us only). A configuration file marked read-only is
// left as it is and the write fails; a failed write leaves no ".tmp" behind.
util::Status write_config(const ConfigRecord& config);

// The file's text for `config`: two-space indentation, UTF-8 as itself, CR LF line ends, no final
// line break; "{}" for an empty record.
std::string format_config(const ConfigRecord& config);

// The read-only readers for the print sheets and the passport sheet (read_config_anywhere,
// get_default_printer) live with the print sheets, below this layer.

} // namespace kestrolane
