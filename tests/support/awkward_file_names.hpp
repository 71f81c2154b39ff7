#pragma once
// The file names operators' downloads really arrive with, for the tables that open and save through
// every entry point: Devanagari, characters that mean something to Tcl or a shell, and a folder so
// deep that its path passes Windows' classic 260-character limit.
#include "test_system.hpp"
#include "util/path_text.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct AwkwardName {
    const char* label;         // for the failure message
    std::string stem;          // the file name without its extension
    bool deep_folder = false;  // placed in a folder path longer than 260 characters
};

inline constexpr bool BACKSLASH_SEPARATES = std::filesystem::path::preferred_separator == L'\\';

inline const std::vector<AwkwardName>& awkward_names()
{
    static const std::vector<AwkwardName> names {
        { "Devanagari", "आधार कार्ड प्रति" },
        // Windows reads a backslash as a folder separator, never as part of a name.
        { "Tcl and shell syntax", BACKSLASH_SEPARATES ? "[exec calc] $env(HOME) {x} ; & %PATH% ~" : "[exec calc] $env(HOME) {x} ; & %PATH% \\n ~" },
        { "path over 260 characters", "स्कैन", true },
    };
    return names;
}

// The name as one file name of this system: Windows takes a backslash for a folder separator, so
// there the name carries "_" in its place; all else that Tcl or a shell would read stays.
inline AwkwardName on_this_system(AwkwardName name)
{
    if (util::path_from_utf8(name.stem).has_parent_path())
        std::replace(name.stem.begin(), name.stem.end(), '\\', '_');
    return name;
}

// `<base>/<stem><extension>`, or below twenty nested folders of 17 characters each when the name
// asks for a deep folder (the folders are created). UTF-8 throughout.
inline std::filesystem::path awkward_path(const std::filesystem::path& base, const AwkwardName& name,
    const std::string& extension)
{
    std::filesystem::path folder = base;
    if (name.deep_folder) {
        for (int level = 0; level < 20; ++level)
            folder /= util::path_from_utf8("देवनागरी फ़ोल्डर " + std::to_string(level % 10));
        std::filesystem::create_directories(folder);
    }
    return folder / util::path_from_utf8(name.stem + extension);
}

// `path` as files_below names it: relative to `folder`, with '/' between its parts.
inline std::string name_below(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    const std::u8string name = path.lexically_relative(folder).generic_u8string();
    return std::string(name.begin(), name.end());
}

} // namespace testing_support
