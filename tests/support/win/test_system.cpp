#include "test_system.hpp"

#include "platform/win/command_line.hpp"
#include "platform/win/unicode.hpp"
#include "util/path_text.hpp"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace testing_support {
namespace {

// Under wine the tools are the Linux ones, started by their Unix path; they read Unix paths too, so
// an argument naming a Windows drive is handed over in wine's Unix form.
using UnixName = char* (*)(const wchar_t*);

UnixName wine_unix_name()
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name"))) : nullptr;
}

bool names_a_drive(const std::string& argument)
{
    return argument.size() >= 3 && std::isalpha(static_cast<unsigned char>(argument[0])) && argument[1] == ':'
        && (argument[2] == '\\' || argument[2] == '/');
}

std::vector<std::string> for_unix_tool(std::vector<std::string> argv, UnixName unix_name)
{
    argv[0] = "/usr/bin/" + argv[0];
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (!names_a_drive(argv[i]))
            continue;
        if (char* name = unix_name(platform::win::widen(argv[i]).c_str())) {
            argv[i] = name;
            HeapFree(GetProcessHeap(), 0, name);
        }
    }
    return argv;
}

bool start(const std::vector<std::string>& argv, HANDLE output, PROCESS_INFORMATION& process)
{
    std::wstring line = platform::win::widen(platform::win::command_line(argv));
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    startup.hStdError = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
        &startup, &process);
    CloseHandle(startup.hStdError);
    return started;
}

} // namespace

ChildRun run_child(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return {};
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0))
        return {};
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    PROCESS_INFORMATION process {};
    bool started = start(argv, write_end, process);
    if (!started && GetLastError() == ERROR_FILE_NOT_FOUND && argv[0].find_first_of("/\\") == std::string::npos)
        if (UnixName unix_name = wine_unix_name())
            started = start(for_unix_tool(argv, unix_name), write_end, process);
    CloseHandle(write_end);
    ChildRun result;
    if (started) {
        char buffer[4096];
        DWORD count = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &count, nullptr) && count > 0)
            result.output.append(buffer, count);
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code))
            result.exit_code = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(read_end);
    return result;
}

// CreateDirectoryW fails on a name that exists, so a folder it makes is a new one; a folder under the
// user's own profile or the test output is this user's already.
std::filesystem::path make_private_folder(const std::filesystem::path& base, const std::string& prefix)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path folder = base / (prefix + std::to_string(random()));
        if (CreateDirectoryW(folder.wstring().c_str(), nullptr))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("cannot make a scratch folder in " + base.string());
}

bool has_special_files() { return false; }
bool make_named_pipe(const std::string&) { return false; }
bool make_device_link(const std::string&, const std::string&) { return false; }
bool modes_lock_files_away() { return false; }

namespace {

// The C runtime's folder listing stops at 260 characters; the system's own, with the \\?\ prefix, does not.
void collect_files(const std::wstring& folder, const std::string& relative, std::set<std::string>& files)
{
    WIN32_FIND_DATAW found {};
    HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::string named = relative + platform::win::narrow(name);
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.insert(named);
        else if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            collect_files(folder + L"\\" + name, named + "/", files);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

std::set<std::string> files_below(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    std::wstring root = platform::win::wide_path(util::utf8_of(std::filesystem::absolute(folder)));
    if (root.rfind(L"\\\\?\\", 0) != 0)
        root = L"\\\\?\\" + root;
    collect_files(root, "", files);
    return files;
}

void set_environment(const std::string& name, const std::optional<std::string>& value)
{
    _putenv_s(name.c_str(), value ? value->c_str() : "");
}

} // namespace testing_support
