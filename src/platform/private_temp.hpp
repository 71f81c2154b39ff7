#pragma once
// Private temporary files for print jobs: one folder per user that only that user can enter,
// files created exclusively and readable only by us, and shredding that touches nothing but
// our own regular files.
#include "platform/files.hpp"
#include "util/result.hpp"

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PrivateFile {
    std::string path;
    UniqueFd fd; // open for writing
};

// This user's private folder, where no other account can take the name first:
// $XDG_RUNTIME_DIR/kestrolane when that is set (the login's own folder, 0700 by design), else
// kestrolane in the user's cache folder (cache_folder(), made 0700 when missing). The folder is
// created with mode 0700; an existing one must be a real folder (not a symlink) owned by us; a
// wrong mode on our own folder is put right, anything else refused with a message that names the
// folder and the reason. On Windows the folder is kestrolane in the local application data, and an
// access list that admits this account alone, passed on to every file in it, stands for the mode.
util::Result<std::string> private_temp_folder();

// Creates a new file in `folder` named prefix + Unix seconds + suffix, e.g. "kestrolane_fw_1766400000.pdf";
// when that name is taken, prefix + seconds + "_1" + suffix, "_2", ... Exclusive, never through a
// symlink, mode 0600.
util::Result<PrivateFile> create_private_file(const std::string& folder, std::string_view prefix, std::string_view suffix,
    std::time_t now = std::time(nullptr));

// Full paths of the entries of `folder` whose names begin with `prefix` and end with `suffix`
// (exact, letter case included), in the order the file system lists them.
util::Result<std::vector<std::string>> list_private_files(const std::string& folder, std::string_view prefix,
    std::string_view suffix);

// Overwrites the file with zero bytes over its whole length, flushes it to the disk and deletes it.
// Refuses (error value, file untouched) anything but a regular file owned by us, and never follows
// a symlink. A path with nothing at it is success: there is nothing left to shred.
util::Status shred_file(const std::string& path);

// Shreds `path` after `delay` on a detached thread; errors are dropped. The thread touches only
// that file, and the process does not wait for it at exit.
void schedule_shredding(std::string path, std::chrono::milliseconds delay = std::chrono::seconds(15));

} // namespace platform
