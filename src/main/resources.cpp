#include "main/resources.hpp"

#include "platform/folders.hpp"
#include "tk/interpreter.hpp"
#include "tk/photo.hpp"
#include "util/path_text.hpp"

#include <filesystem>

namespace kestrolane {

namespace fs = std::filesystem;

std::string resource_path(const std::string& name)
{
    std::vector<fs::path> candidates;
    // The program folder and the executable's folder are one folder for a compiled program; the first
    // match wins, so the repetition is harmless.
    for (int i = 0; i < 2; ++i) {
        auto exe = platform::executable_path();
        if (exe.ok())
            candidates.push_back(fs::absolute(util::path_from_utf8(*exe)).parent_path() / util::path_from_utf8(name));
    }
    candidates.push_back(fs::current_path() / util::path_from_utf8(name));
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (fs::exists(candidate, error))
            return util::utf8_of(candidate);
    }
    return candidates.empty() ? name : util::utf8_of(candidates.front());
}

void apply_app_icon(const tk::Toplevel& window)
{
    try {
        fs::path icon = util::path_from_utf8(resource_path("logo.ico"));
        std::error_code error;
        if (!fs::exists(icon, error))
            return;
        fs::path picture = fs::path(icon).replace_extension(".png");
        // One photo serves every window; it lives as long as the interpreter.
        static std::string photo_name;
        if (photo_name.empty())
            photo_name = tk::call_text({ "image", "create", "photo", "-file", util::utf8_of(picture) });
        tk::call({ "wm", "iconphoto", window.path(), photo_name });
    } catch (...) {
        // A missing or damaged icon never stops a window from opening.
    }
}

} // namespace kestrolane
