// The system's own open and save dialogs, as Tk shows them for tk::TkDialogs (no scripted double):
// a second thread finds the dialog among this process's windows, reads the files its list shows,
// types a name and presses its OK button, as the operator would. With "*.pdf" as the program writes
// it, CARD.PDF and card2.pdf are listed and a plain name is saved as name.pdf.
#include "tk_harness.hpp"

#include "platform/win/unicode.hpp"
#include "test_system.hpp"
#include "tk/dialogs.hpp"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace testing_support;

namespace {

namespace fs = std::filesystem;
using platform::win::narrow;
using platform::win::widen;

constexpr auto DIALOG_BOUND = std::chrono::seconds(30);

std::wstring class_of(HWND window)
{
    wchar_t name[64] {};
    GetClassNameW(window, name, 64);
    return name;
}

// The visible top-level window of this process titled `title`.
HWND dialog_titled(const std::wstring& title)
{
    struct Search {
        std::wstring title;
        HWND found = nullptr;
    } search { title };
    EnumWindows([](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t text[256] {};
        GetWindowTextW(window, text, 256);
        if (owner == GetCurrentProcessId() && IsWindowVisible(window) && search->title == text)
            search->found = window;
        return search->found == nullptr;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The first visible descendant of `window` of the window class `name`.
HWND child_of_class(HWND window, const wchar_t* name)
{
    struct Search {
        const wchar_t* name;
        HWND found = nullptr;
    } search { name };
    EnumChildWindows(window, [](HWND child, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        if (IsWindowVisible(child) && class_of(child) == search->name)
            search->found = child;
        return search->found == nullptr;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The texts of the list view's items.
std::vector<std::string> listed(HWND list)
{
    std::vector<std::string> names;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[MAX_PATH] {};
        LVITEMW item {};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        names.push_back(narrow(text));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What the operator does in the dialog titled `title`: waits until its list shows `expected_count`
// files (or the bound passes), records them, types `name` and presses OK. Runs beside the dialog's
// own modal loop; a dialog that never shows its list is cancelled, so that the test ends.
struct Operator {
    std::wstring title;
    std::size_t expected_count;
    std::wstring name;
    std::vector<std::string> seen;
    std::string trouble;

    void act()
    {
        const auto end = std::chrono::steady_clock::now() + DIALOG_BOUND;
        HWND dialog = nullptr;
        while (!(dialog = dialog_titled(title)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!dialog) {
            trouble = "no dialog titled " + narrow(title) + " came";
            return;
        }
        HWND list = nullptr;
        while (std::chrono::steady_clock::now() < end) {
            list = child_of_class(dialog, L"SysListView32");
            if (list && (seen = listed(list)).size() >= expected_count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        HWND edit = child_of_class(dialog, L"Edit");
        if (!list || !edit) {
            trouble = std::string("the dialog has no ") + (list ? "name field" : "file list");
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    }
};

class NativeFileDialog : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        m_folder = make_private_folder(fs::temp_directory_path(), "kl-dialog-");
        for (const char* name : { "CARD.PDF", "card2.pdf", "notes.txt" })
            std::ofstream(m_folder / name) << "%PDF-1.4\n";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
        TkTest::TearDown();
    }

    // Shows the dialog through `show` while the operator acts in it.
    template <class Show>
    std::optional<std::string> with_operator(Operator& person, Show show)
    {
        std::thread hand([&] { person.act(); });
        std::optional<std::string> chosen = show();
        hand.join();
        return chosen;
    }

    fs::path m_folder;
};

// The files a list shows, with or without the extension the system may hide.
bool shows(const std::vector<std::string>& names, const std::string& file)
{
    const std::string stem = fs::path(file).stem().string();
    return std::find(names.begin(), names.end(), file) != names.end() || std::find(names.begin(), names.end(), stem) != names.end();
}

TEST_F(NativeFileDialog, OpenListsPdfFilesInEitherLetterCase)
{
    Operator person { L"Select PDF", 2, L"CARD.PDF" };
    const auto chosen = with_operator(person, [&] {
        return tk::TkDialogs().open_file({ .title = "Select PDF", .file_types = { { "PDF Files", { "*.pdf" } } },
                                             .initial_dir = narrow(m_folder.wstring()) },
            host());
    });
    ASSERT_TRUE(person.trouble.empty()) << person.trouble;
    EXPECT_TRUE(shows(person.seen, "CARD.PDF")) << ::testing::PrintToString(person.seen);
    EXPECT_TRUE(shows(person.seen, "card2.pdf")) << ::testing::PrintToString(person.seen);
    EXPECT_FALSE(shows(person.seen, "notes.txt")) << "only what the file type names";
    ASSERT_TRUE(chosen);
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(fs::path(widen(*chosen)), m_folder / "CARD.PDF", error)) << *chosen;
    EXPECT_EQ(chosen->find('/'), std::string::npos) << "the path in Windows' own form: " << *chosen;
}

TEST_F(NativeFileDialog, SaveGivesAPlainNameTheExtensionOfItsFileType)
{
    Operator person { L"Save PDF", 2, L"name" };
    const auto chosen = with_operator(person, [&] {
        return tk::TkDialogs().save_file({ .title = "Save PDF", .file_types = { { "PDF Document", { "*.pdf" } } },
                                             .default_extension = ".pdf", .initial_dir = narrow(m_folder.wstring()) },
            host());
    });
    ASSERT_TRUE(person.trouble.empty()) << person.trouble;
    ASSERT_TRUE(chosen);
    EXPECT_EQ(fs::path(widen(*chosen)).filename().wstring(), L"name.pdf") << *chosen;
    EXPECT_EQ(chosen->find('/'), std::string::npos) << *chosen;
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(fs::path(widen(*chosen)).parent_path(), m_folder, error)) << *chosen;
}

} // namespace
