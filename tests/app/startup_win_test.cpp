// Start-up on Windows: no X display asked for, the warning over the main window and a clean exit,
// user folders named in Devanagari, the profile folder without APPDATA, and a junction planted where
// the private print folder belongs.
#include "startup_fixture.hpp"
#include "windows_of.hpp"

#include <windows.h>
#include <winioctl.h>

#include <chrono>
#include <functional>

namespace {

using namespace startup_testing;
using testing_support::window_of;

constexpr const char* WARNING_TITLE = "⚠️ Important Warning";

DWORD program_id(const testing_support::BackgroundChild& program) { return static_cast<DWORD>(program.id()); }

bool eventually(const std::function<bool()>& holds)
{
    for (auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(WINDOW_BOUND_SECONDS);
         std::chrono::steady_clock::now() < end; Sleep(50))
        if (holds())
            return true;
    return false;
}

// The question box's Yes, as a click on it would give.
bool answer_yes(HWND box) { return PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0); }

TEST_F(Startup, TheWarningStandsOverTheMainWindowAndExitEndsTheProgramCleanly)
{
    start(); // without DISPLAY: the fixture's screen removes it
    ASSERT_TRUE(main_window_appears()) << errors();
    HWND main_window = window_of(program_id(*m_program), MAIN_WINDOW_TITLE, 0);
    HWND warning = window_of(program_id(*m_program), WARNING_TITLE, WINDOW_BOUND_SECONDS);
    ASSERT_NE(warning, nullptr) << "the warning greets the operator at every start";
    EXPECT_TRUE(GetWindowLongPtrW(warning, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongPtrW(main_window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Both are shown first where the system puts new windows, then moved to their places.
    EXPECT_TRUE(eventually([&] {
        RECT main_area {}, warning_area {}, overlap {};
        return GetWindowRect(main_window, &main_area) && GetWindowRect(warning, &warning_area)
            && IntersectRect(&overlap, &main_area, &warning_area) && EqualRect(&overlap, &warning_area);
    })) << "the warning lies over the main window";

    // The main window's close box asks first; Yes ends the process with 0.
    ASSERT_TRUE(PostMessageW(main_window, WM_CLOSE, 0, 0));
    HWND question = window_of(program_id(*m_program), "System Shutdown", WINDOW_BOUND_SECONDS);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(wait_exit(0.5), -1) << "nothing ends before the answer";
    ASSERT_TRUE(answer_yes(question));
    EXPECT_EQ(wait_exit(WINDOW_BOUND_SECONDS), 0);
    EXPECT_TRUE(errors().empty()) << errors();
}

TEST_F(Startup, UserFoldersNamedInDevanagariHoldEverythingTheProgramKeeps)
{
    const fs::path profile = m_dir / util::path_from_utf8("उपयोगकर्ता सीमा");
    use_folders(profile / "AppData" / "Roaming", profile / "AppData" / "Local" / "Temp", profile / "AppData" / "Local");
    std::ofstream(private_folder() / "kestrolane_fw_1700000000.pdf") << "%PDF-1.4 old job";
    start();
    ASSERT_TRUE(main_window_appears()) << errors();
    stop();
    EXPECT_TRUE(fs::is_directory(appdata / "Kestrolane_Technology"));
    EXPECT_NE(read_file(log_file()).find(" | APP START | "), std::string::npos);
    EXPECT_TRUE(fs::is_directory(private_folder()));
    EXPECT_FALSE(fs::exists(private_folder() / "kestrolane_fw_1700000000.pdf")) << errors();
}

TEST_F(Startup, WithoutAppdataTheSettingsFolderIsMadeInTheProfileFolder)
{
    const fs::path profile = m_dir / "profile";
    fs::create_directory(profile);
    start({ { "APPDATA", std::nullopt }, { "USERPROFILE", util::utf8_of(profile) } });
    ASSERT_TRUE(main_window_appears()) << errors();
    EXPECT_TRUE(fs::is_directory(profile / "Kestrolane_Technology"));
}

// A mount-point reparse point (a junction) at `link`, leading to `target`; the system's error where
// the file system cannot hold one.
DWORD make_junction(const fs::path& link, const fs::path& target)
{
    if (!CreateDirectoryW(link.wstring().c_str(), nullptr))
        return GetLastError();
    HANDLE folder = CreateFileW(link.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return GetLastError();
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const std::wstring print = fs::absolute(target).wstring();
    const auto bytes = [](const std::wstring& text) { return static_cast<USHORT>(text.size() * sizeof(wchar_t)); };
    // REPARSE_DATA_BUFFER's mount-point form, which mingw's headers leave out.
    struct MountPoint {
        DWORD tag;
        USHORT data_length, reserved;
        USHORT substitute_offset, substitute_length, print_offset, print_length;
        wchar_t paths[1];
    };
    std::vector<char> buffer(sizeof(MountPoint) + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
    auto* point = reinterpret_cast<MountPoint*>(buffer.data());
    point->tag = IO_REPARSE_TAG_MOUNT_POINT;
    point->substitute_offset = 0;
    point->substitute_length = bytes(substitute);
    point->print_offset = static_cast<USHORT>(bytes(substitute) + sizeof(wchar_t));
    point->print_length = bytes(print);
    std::copy(substitute.begin(), substitute.end(), point->paths);
    std::copy(print.begin(), print.end(), point->paths + substitute.size() + 1);
    point->data_length = static_cast<USHORT>(8 + point->print_offset + point->print_length + sizeof(wchar_t));
    DWORD returned = 0;
    DWORD error = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), point->data_length + 8, nullptr, 0, &returned, nullptr)
        ? ERROR_SUCCESS
        : GetLastError();
    CloseHandle(folder);
    if (error != ERROR_SUCCESS)
        RemoveDirectoryW(link.wstring().c_str());
    return error;
}

TEST_F(Startup, AJunctionInPlaceOfThePrivateFolderNeverStopsTheWindow)
{
    if (DWORD error = make_junction(private_folder(), tmpdir); error != ERROR_SUCCESS)
        GTEST_SKIP() << "this file system makes no junction (error " << error << "; wine 8 has none)";
    start();
    ASSERT_TRUE(main_window_appears()) << errors();
    EXPECT_NE(errors().find(private_folder_message(" is not a real folder.")), std::string::npos) << errors();
}

} // namespace
