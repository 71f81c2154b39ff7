#pragma once
// Where this user's files live: application data, temporary files, and the running program.
#include "util/result.hpp"

#include <string>

namespace platform {

// The roaming application-data folder: $APPDATA when set and not empty, else the home folder.
util::Result<std::string> appdata_folder();

// This user's home folder: $HOME when set and not empty, else the account's home from the
// password database (Windows: %USERPROFILE%, else the profile folder the system knows).
util::Result<std::string> home_folder();

// This user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else <home_folder()>/.cache
// (Windows: the local application-data folder, %LOCALAPPDATA%). Only named here; nothing is created.
util::Result<std::string> cache_folder();

// The temporary folder: $TMPDIR when set and not empty, else /tmp (Windows: GetTempPathW's, from
// %TMP% or %TEMP%, without the final backslash).
std::string temp_folder();

// The full path of the running executable.
util::Result<std::string> executable_path();

} // namespace platform
