// The window icon as the program finds it: "logo.ico" looked for in the program's folder, then the
// current folder, its largest picture shown; a folder of that name or a damaged file gives no icon
// and no message. The icon each window got is told apart by its size.
#include "tk_harness.hpp"
#include "window_icon.hpp"

#include "../platform/test_helpers.hpp"
#include "imaging/codec.hpp"
#include "main/resources.hpp"
#include "platform/folders.hpp"
#include "tk/interpreter.hpp"
#include "tk/toplevel.hpp"

#include <filesystem>
#include <fstream>
#include <optional>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// An icon file of one PNG picture `side` pixels square.
Bytes icon_of_side(int side)
{
    imaging::Image picture(side, side, imaging::Mode::RGBA);
    // Bytes 3, 7, 11 and so on are the alpha of the RGBA pixels and get 255, so the picture is
    // opaque. The others follow a pattern that wraps in the cast: byte 20 gets 20 * 13 = 260,
    // stored as 4.
    for (std::size_t i = 0; i < picture.byte_size(); ++i)
        picture.data()[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : i * 13);
    Bytes png = *imaging::encode_png(picture);
    // The 6-byte icon header, for one picture, then the first 8 bytes of its directory entry:
    // width, height, no palette, one plane, 32 bits a pixel. A side has a single byte here, and
    // the format reads 0 as 256.
    Bytes file = { 0, 0, 1, 0, 1, 0, static_cast<std::uint8_t>(side), static_cast<std::uint8_t>(side), 0, 0, 1, 0, 32, 0 };
    // The entry ends with the picture's length and its offset, each low byte first. The offset is
    // 6 bytes of header plus 16 of entry, so 22 is written as 22, 0, 0, 0.
    for (std::uint32_t value : { static_cast<std::uint32_t>(png.size()), 22u })
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    file.insert(file.end(), png.begin(), png.end());
    return file;
}

// Replaces the content of a file already there. Binary mode keeps Windows from putting a carriage
// return before each byte of value 10.
void write_bytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class AppIcon : public TkTest {
protected:
    fs::path program() const { return fs::path(m_scratch.path()) / "program"; }
    fs::path work() const { return fs::path(m_scratch.path()) / "work"; }
    tk::Toplevel new_window()
    {
        tk::Toplevel window(host());
        pump();
        return window;
    }

    kltest::ScratchFolder m_scratch { "app-icon" };
};

enum class Put { Nothing, Icon32, Icon48, Folder, Damaged };

// Creates the folder even for Nothing, but then leaves an icon from an earlier call in place, so a
// caller that needs none there must clear the folder first.
void put(const fs::path& folder, Put what)
{
    fs::create_directories(folder);
    const fs::path icon = folder / "logo.ico";
    switch (what) {
    case Put::Nothing: break;
    case Put::Icon32: write_bytes(icon, icon_of_side(32)); break;
    case Put::Icon48: write_bytes(icon, icon_of_side(48)); break;
    case Put::Folder: fs::create_directory(icon); break;
    case Put::Damaged: {
        Bytes cut = icon_of_side(32);
        // The first half still holds the full 22 bytes of header and entry, so the file begins
        // like a good icon while its picture breaks off early.
        cut.resize(cut.size() / 2);
        write_bytes(icon, cut);
        break;
    }
    }
}

} // namespace

TEST_F(AppIcon, FoundInTheProgramFolderFirstAndShownOnlyWhenItReads)
{
    struct Case {
        const char* what;
        Put in_program, in_work;
        bool found_in_program; // which path resource_path_in gives
        std::optional<IconSize> icon;
    };
    const Case cases[] = {
        { "only in the current folder", Put::Nothing, Put::Icon48, false, IconSize { 48, 48 } },
        { "in both: the program folder's", Put::Icon32, Put::Icon48, true, IconSize { 32, 32 } },
        { "nowhere: the program folder's path, no icon", Put::Nothing, Put::Nothing, true, std::nullopt },
        { "a folder of that name wins and gives none", Put::Folder, Put::Icon48, true, std::nullopt },
        { "a damaged file gives none, the other is not tried", Put::Damaged, Put::Icon48, true, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // Without clearing, the third case would still find the 32 and 48 pixel icons that the
        // second one put there.
        fs::remove_all(program(), ignored);
        fs::remove_all(work(), ignored);
        put(program(), c.in_program);
        put(work(), c.in_work);
        // The list is searched in order. When no folder has the name, the path in the first one
        // comes back, hence found_in_program is true in the "nowhere" case.
        const std::string path = kestrolane::resource_path_in({ program(), work() }, "logo.ico");
        EXPECT_EQ(fs::path(path), (c.found_in_program ? program() : work()) / "logo.ico");

        tk::Toplevel window = new_window();
        EXPECT_EQ(kestrolane::apply_icon_file(window, path), c.icon.has_value());
        EXPECT_EQ(window_icon_size(window), c.icon);
        window.destroy();
    }
    EXPECT_EQ(kestrolane::resource_path_in({}, "logo.ico"), "logo.ico") << "no folder at all";
    // An absolute path comes back unchanged, whatever the folders hold; no file of this name is
    // made.
    const std::string absolute = (work() / "elsewhere.ico").string();
    EXPECT_EQ(fs::path(kestrolane::resource_path_in({ program(), work() }, absolute)), fs::path(absolute));
}

TEST_F(AppIcon, TheProgramTakesItFromTheCurrentFolderWhenItsOwnFolderHasNone)
{
    auto executable = platform::executable_path();
    ASSERT_TRUE(executable.ok()) << executable.message();
    const fs::path own_folder = fs::absolute(fs::path(*executable)).parent_path();
    // An icon beside the test program would win over the one in the current folder, and the checks
    // below would see the wrong file.
    ASSERT_FALSE(fs::exists(own_folder / "logo.ico")) << "the test program's folder holds no icon";
    put(work(), Put::Icon48);

    // The current folder belongs to the whole process, so it is put back below for the tests that
    // follow.
    const fs::path before = fs::current_path();
    EXPECT_EQ(fs::path(kestrolane::resource_path("logo.ico")), own_folder / "logo.ico") << "none yet in the current folder";
    fs::current_path(work());
    tk::Toplevel window = new_window();
    kestrolane::apply_app_icon(window);
    EXPECT_EQ(window_icon_size(window), (IconSize { 48, 48 }));
    // The root window gets it twice, at start-up and again under the main window: nothing changes.
    kestrolane::apply_app_icon(window);
    EXPECT_EQ(window_icon_size(window), (IconSize { 48, 48 }));

    // Damaged in place: the window opens as usual without an icon, and without a message.
    put(work(), Put::Damaged);
    // The first window already has its 48 pixel icon, so only a new one can show that none was
    // set.
    tk::Toplevel second = new_window();
    kestrolane::apply_app_icon(second);
    fs::current_path(before);
    EXPECT_EQ(window_icon_size(second), std::nullopt);
    EXPECT_TRUE(second.exists());
    EXPECT_TRUE(dialogs().calls().empty());
}
