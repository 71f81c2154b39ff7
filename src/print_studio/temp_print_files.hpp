#pragma once
// Temporary print files: the PDFs that printing through the shell hands to the print system, and
// their disposal. They live in this user's private temporary folder, never in the shared one, so the
// clean-up can only ever meet files that we wrote.
#include "platform/private_temp.hpp"
#include "util/result.hpp"

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

namespace kestrolane {

// Names of the print files: prefix, Unix time in whole seconds, ".pdf".
inline constexpr std::string_view PRINT_ENGINE_FILE_PREFIX = "kestrolane_fw_";
inline constexpr std::string_view PASSPORT_FILE_PREFIX = "kl_passport_";
inline constexpr std::string_view PRINT_FILE_SUFFIX = ".pdf";

// What each module's clean-up removes when it loads: the print engine's files (start-up and the
// print sheets), and the passport sheet's own.
inline constexpr std::string_view PRINT_ENGINE_CLEANUP_PREFIX = "kestrolane_";
inline constexpr std::string_view PASSPORT_CLEANUP_PREFIX = PASSPORT_FILE_PREFIX;

// How long the print system has to read a file handed to it before it is shredded.
inline constexpr std::chrono::milliseconds SHRED_DELAY = std::chrono::seconds(15);

// The folder the print files are written to and cleaned from; the printing code and the clean-ups
// both ask here, so they always see the same folder.
util::Result<std::string> temp_print_folder();

// A new print file in that folder, created exclusively and readable only by us: prefix + `now` +
// ".pdf" (a second file within the same second gets "_1", "_2", ... before ".pdf").
util::Result<platform::PrivateFile> create_temp_print_file(std::string_view prefix, std::time_t now = std::time(nullptr));

// Overwrites the file with zero bytes over its whole length and deletes it. Never reports a failure:
// a file that cannot be overwritten is left as it is.
void secure_shred_file(const std::string& filepath);

// Shreds the file after `delay` on a background thread that the process does not wait for.
// Fails only when the thread cannot be started.
util::Status schedule_shredding(std::string filepath, std::chrono::milliseconds delay = SHRED_DELAY);

// Shreds, on the calling thread, every file of the print-file folder whose name begins with `prefix`
// and ends with ".pdf", letter case exact. When no private folder can be had there is nothing of ours
// to shred: the clean-up is skipped and succeeds. Fails when our folder cannot be listed; a file
// that cannot be shredded is skipped.
util::Status cleanup_temp_prints(std::string_view prefix);

} // namespace kestrolane
