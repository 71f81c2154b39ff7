#include "main/resources.hpp"

#include "imaging/icon_file.hpp"
#include "platform/folders.hpp"
#include "tk/interpreter.hpp"
#include "tk/photo.hpp"
#include "util/path_text.hpp"

namespace kestrolane {

namespace fs = std::filesystem;

std::vector<fs::path> resource_folders()
{
    std::vector<fs::path> folders;
    // A compiled program has no module file apart from its executable: the program folder is the
    // executable's, asked for twice as the two first candidates.
    for (int i = 0; i < 2; ++i) {
        auto exe = platform::executable_path();
        if (exe.ok())
            folders.push_back(fs::absolute(util::path_from_utf8(*exe)).parent_path());
    }
    folders.push_back(fs::current_path());
    return folders;
}

std::string resource_path_in(const std::vector<fs::path>& folders, const std::string& name)
{
    const fs::path relative = util::path_from_utf8(name);
    for (const fs::path& folder : folders) {
        std::error_code error;
        if (fs::exists(folder / relative, error))
            return util::utf8_of(folder / relative);
    }
    return folders.empty() ? name : util::utf8_of(folders.front() / relative);
}

std::string resource_path(const std::string& name) { return resource_path_in(resource_folders(), name); }

bool apply_icon_file(const tk::Toplevel& window, const std::string& icon_file)
{
    // The file is read by the image layer on both systems (a folder or a damaged file is refused
    // there), so an icon either shows in full or not at all.
    auto picture = imaging::decode_icon_file(icon_file);
    if (!picture)
        return false;
    // The window manager takes a copy of the pixels: the photo is needed only for the call.
    tk::Photo photo(*picture);
    tk::call({ "wm", "iconphoto", window.path(), photo.name() });
    return true;
}

void apply_app_icon(const tk::Toplevel& window)
{
    try {
        (void)apply_icon_file(window, resource_path("logo.ico"));
    } catch (...) {
        // A missing or damaged icon, or an unreadable current folder, never stops a window from opening.
    }
}

} // namespace kestrolane
