// The folder an operator unzips, as a Windows PC with nothing else installed meets it: the program
// starts from it on the DLLs it ships (scripts/test-windows runs this in a fresh wine prefix, with no
// library path and with wine's own copies of those DLLs switched off), and the executable names
// itself and asks for what it needs in its own resources. KL_SHIPPED_FOLDER names the unpacked
// Kestrolane folder; this program links no Tcl, so that it starts there too.
#include "main/app_info.hpp"
#include "platform/win/unicode.hpp"
#include "test_system.hpp"
#include "windows_of.hpp"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::win::narrow;
using platform::win::widen;
using kestrolane::APP_VERSION;

constexpr double WINDOW_BOUND_SECONDS = 30;

// Windows file names ignore case, so names and paths are lowered before they are compared.
std::wstring lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    return text;
}

// An unset variable gives an empty path, which SetUp turns into a failure with a message.
fs::path shipped_folder()
{
    const char* folder = std::getenv("KL_SHIPPED_FOLDER");
    return folder ? fs::path(widen(folder)) : fs::path();
}

fs::path shipped_program() { return shipped_folder() / "bin" / "kestrolane.exe"; }

class ShippedFolder : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on the
    // executable being present.
    void SetUp() override
    {
        ASSERT_FALSE(shipped_folder().empty()) << "KL_SHIPPED_FOLDER names no folder (scripts/test-windows sets it)";
        ASSERT_TRUE(fs::is_regular_file(shipped_program())) << narrow(shipped_program().wstring());
    }
};

// The resource `name` of `type` in the executable, read as data (the program is not started).
std::string resource_of(const fs::path& file, LPCWSTR type, LPCWSTR name)
{
    // Mapped as data, the file runs no code and has no imports resolved, so a DLL it lacks cannot
    // disturb the reading.
    HMODULE module = LoadLibraryExW(file.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return {};
    std::string bytes;
    if (HRSRC found = FindResourceW(module, name, type))
        if (HGLOBAL loaded = LoadResource(module, found))
            bytes.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    FreeLibrary(module);
    return bytes;
}

// Returns -1 when the file cannot be mapped, which keeps that case apart from a count of 0.
int resources_of_type(const fs::path& file, LPCWSTR type)
{
    HMODULE module = LoadLibraryExW(file.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return -1;
    int count = 0;
    // The callback has to be a plain function pointer, so the lambda captures nothing and reaches
    // the counter through the LONG_PTR argument. Returning TRUE keeps the enumeration going.
    EnumResourceNamesW(module, type, [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR data) -> BOOL { ++*reinterpret_cast<int*>(data); return TRUE; },
        reinterpret_cast<LONG_PTR>(&count));
    FreeLibrary(module);
    return count;
}

TEST_F(ShippedFolder, TheVersionResourceNamesKestrolaneAndTheVersionItReports)
{
    EXPECT_EQ(resources_of_type(shipped_program(), MAKEINTRESOURCEW(16)), 1) << "one version resource, ours";
    const std::wstring file = shipped_program().wstring();
    DWORD ignored = 0;
    // The size call returns 0 on failure, so an empty buffer means that no version information was
    // found.
    std::vector<char> info(GetFileVersionInfoSizeW(file.c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));

    // VerQueryValueW hands back pointers into `info` and copies nothing, so that buffer must
    // outlive every use of them.
    struct Translation {
        WORD language, code_page;
    }* translations = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length));
    ASSERT_EQ(length, sizeof(Translation)) << "one language";
    wchar_t block[64];
    // The string table's name is the language and code page as four hex digits each: 0x0409 with
    // 0x04b0 gives \StringFileInfo\040904b0\.
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translations->language, translations->code_page);
    auto value = [&](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT size = 0;
        if (!VerQueryValueW(info.data(), (std::wstring(block) + name).c_str(), reinterpret_cast<void**>(&text), &size) || !text)
            return std::string();
        // For string values the size counts characters and may include the terminator, so wcsnlen
        // stops at the first null within it. A value that is absent reads as an empty string.
        return narrow(std::wstring(text, wcsnlen(text, size)));
    };
    EXPECT_EQ(value(L"ProductName"), "Kestrolane");
    EXPECT_EQ(value(L"ProductVersion"), APP_VERSION);
    EXPECT_EQ(value(L"FileVersion"), APP_VERSION);
    EXPECT_EQ(value(L"OriginalFilename"), "kestrolane.exe");
    EXPECT_EQ(value(L"FileDescription"), "Kestrolane - identity card printing");
    // These fields must describe the program, not the toolchain or the threading library linked
    // into it.
    for (const wchar_t* name : { L"CompanyName", L"FileDescription", L"LegalCopyright", L"InternalName" }) {
        const std::string text = value(name);
        EXPECT_EQ(text.find("WinThreads"), std::string::npos) << text;
        EXPECT_EQ(text.find("MinGW"), std::string::npos) << text;
    }

    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // "2.0.0" as the four numbers Explorer shows: 2.0.0.0.
    int major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(APP_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
    // MAKELONG takes the low word first, so the major number lands in the high word. Version 2.1.3
    // would give 0x00020001 here and 0x00030000 in the low half below.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(minor, major)));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(0, patch)));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

// Whether `xml` holds an element `<name ...>` whose attributes include each of `attributes`
// (written as in the file, e.g. level="asInvoker").
bool has_element(const std::string& xml, const std::string& name, const std::vector<std::string>& attributes)
{
    // Looks at one opening tag at a time, up to its closing bracket, so the attributes must all
    // stand in the same element. A tag that lacks one of them does not end the search; the next
    // tag of that name is tried.
    for (std::size_t at = xml.find("<" + name); at != std::string::npos; at = xml.find("<" + name, at + 1)) {
        const std::string element = xml.substr(at, xml.find('>', at) - at);
        if (std::all_of(attributes.begin(), attributes.end(), [&](const std::string& a) { return element.find(a) != std::string::npos; }))
            return true;
    }
    return false;
}

TEST_F(ShippedFolder, TheManifestRunsAsTheOperatorWithoutDpiAwareness)
{
    // Type 24 is the manifest type, and 1 is the resource number Windows uses for an executable's
    // own manifest.
    const std::string manifest = resource_of(shipped_program(), MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "the executable carries its manifest as resource 1";
    EXPECT_TRUE(has_element(manifest, "requestedExecutionLevel", { "level=\"asInvoker\"", "uiAccess=\"false\"" })) << manifest;
    EXPECT_TRUE(has_element(manifest, "assemblyIdentity",
        { "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"", "publicKeyToken=\"6595b64144ccf1df\"" }));
    // Matched as exact text, namespace included, so a change of prefix or spacing in the manifest
    // has to be made here too.
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"),
        std::string::npos);
    // Windows Vista, 7, 8, 8.1 and 10, as Microsoft numbers them.
    for (const char* system : { "{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" })
        EXPECT_TRUE(has_element(manifest, "supportedOS", { std::string("Id=\"") + system + "\"" })) << system;
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos) << "no DPI-awareness setting of either form";
    EXPECT_EQ(manifest.find("dpiAwareness"), std::string::npos);
    // A second manifest, under another number or language, would not show in the checks above,
    // which read only resource 1.
    EXPECT_EQ(resources_of_type(shipped_program(), MAKEINTRESOURCEW(24)), 1);
}

// Every module loaded into `process`: its full path.
std::vector<fs::path> modules_of(DWORD process)
{
    std::vector<fs::path> modules;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process);
    // A failed snapshot gives an empty list, which the caller asserts against, so it cannot pass
    // as a program without foreign modules.
    if (snapshot == INVALID_HANDLE_VALUE)
        return modules;
    MODULEENTRY32W entry {};
    // Module32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
        modules.emplace_back(entry.szExePath);
    CloseHandle(snapshot);
    return modules;
}

bool lies_in(const fs::path& file, const fs::path& folder)
{
    // Both paths are made canonical first, so that relative parts or links do not hide that one
    // contains the other.
    const std::wstring inner = lower(fs::weakly_canonical(file).wstring()), outer = lower(fs::weakly_canonical(folder).wstring());
    // The character after the prefix must be a separator: c:\kl\bin2\a.dll starts with c:\kl\bin
    // but does not lie in it. The size comparison comes first, so the index stays within the
    // string.
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && (inner[outer.size()] == L'\\' || inner[outer.size()] == L'/');
}

TEST_F(ShippedFolder, TheProgramStartsOnTheDllsItShipsAndEndsCleanly)
{
    const fs::path scratch = testing_support::make_private_folder(fs::temp_directory_path(), "kl-shipped-");
    for (const char* folder : { "appdata", "temp", "local" })
        fs::create_directories(scratch / folder);
    auto utf8 = [](const fs::path& path) { return narrow(path.wstring()); };
    // Settings, temporary files and private files all go below the scratch folder. The two library
    // variables are removed so that a Tcl or Tk installed on the machine cannot lend its scripts
    // to the program.
    testing_support::EnvironmentChanges env = { { "APPDATA", utf8(scratch / "appdata") }, { "TEMP", utf8(scratch / "temp") },
        { "TMP", utf8(scratch / "temp") }, { "LOCALAPPDATA", utf8(scratch / "local") },
        { "KESTROLANE_API_URL", "https://127.0.0.1:1/none" }, { "TCL_LIBRARY", std::nullopt }, { "TK_LIBRARY", std::nullopt } };
    auto program = testing_support::BackgroundChild::start({ utf8(shipped_program()) }, { env, scratch / "stderr.txt" });
    ASSERT_TRUE(program) << "cannot start " << utf8(shipped_program());
    const DWORD id = static_cast<DWORD>(program->id());

    // The title is built from APP_VERSION, so a new version number needs no change here.
    HWND main_window = testing_support::window_of(id, "Kestrolane - Technology Edition (v" + std::string(APP_VERSION) + ")", WINDOW_BOUND_SECONDS);
    ASSERT_NE(main_window, nullptr) << "the main window, built by Tk from the folder's own scripts";
    // Waiting for both windows also settles the timing: the modules are listed only once Tk is
    // loaded and drawing.
    ASSERT_NE(testing_support::window_of(id, "⚠️ Important Warning", WINDOW_BOUND_SECONDS), nullptr);

    // What the program loaded beside Windows' own files came from the folder; the DLLs the folder
    // ships were never taken from elsewhere.
    std::set<std::wstring> shipped;
    for (const auto& entry : fs::directory_iterator(shipped_folder() / "bin"))
        if (lower(entry.path().extension().wstring()) == L".dll")
            shipped.insert(lower(entry.path().filename().wstring()));
    // Guards the comparison at the end, which would hold for two empty sets if no DLLs were found
    // in the folder.
    ASSERT_TRUE(shipped.count(L"tcl86.dll") && shipped.count(L"tk86.dll")) << "the folder ships Tcl and Tk";
    wchar_t windows_folder[MAX_PATH] {};
    ASSERT_GT(GetSystemWindowsDirectoryW(windows_folder, MAX_PATH), 0u);
    const std::vector<fs::path> modules = modules_of(id);
    ASSERT_FALSE(modules.empty()) << "cannot list the program's modules (error " << GetLastError() << ")";
    std::set<std::wstring> loaded_shipped;
    for (const fs::path& module : modules) {
        const std::wstring name = lower(module.filename().wstring());
        // A shipped name is held to the stricter rule: tcl86.dll loaded from the Windows folder
        // fails here, though an unshipped DLL from there passes below. The executable is in the
        // module list too and passes as part of the shipped folder.
        if (shipped.count(name)) {
            EXPECT_TRUE(lies_in(module, shipped_folder() / "bin")) << utf8(module);
            loaded_shipped.insert(name);
        } else {
            EXPECT_TRUE(lies_in(module, windows_folder) || lies_in(module, shipped_folder())) << utf8(module) << " comes from outside";
        }
    }
    // Only shipped names enter loaded_shipped, so a difference means that a DLL in the folder was
    // not loaded, for example one no longer needed.
    EXPECT_EQ(loaded_shipped, shipped) << "every DLL the folder ships is one the program loads";

    // The close box asks first; Yes ends the process with 0.
    ASSERT_TRUE(PostMessageW(main_window, WM_CLOSE, 0, 0));
    HWND question = testing_support::window_of(id, "System Shutdown", WINDOW_BOUND_SECONDS);
    ASSERT_NE(question, nullptr);
    // The same message a click on the Yes button produces, so the box needs neither focus nor a
    // mouse.
    ASSERT_TRUE(PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0));
    // A timeout becomes -1, which differs from the clean exit code 0 and fails the check.
    EXPECT_EQ(program->wait(std::chrono::seconds(30)).value_or(-1), 0);
    std::ifstream errors(scratch / "stderr.txt");
    std::string text((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    // Complaints on the error stream count as a failure even when the exit code is 0.
    EXPECT_TRUE(text.empty()) << text;
    program.reset();
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

} // namespace
