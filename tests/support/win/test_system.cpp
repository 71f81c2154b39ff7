#include "test_system.hpp"

#include "platform/win/command_line.hpp"
#include "platform/win/unicode.hpp"
#include "util/path_text.hpp"
#include "wine_unix.hpp"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testing_support {
namespace {

bool start(const std::vector<std::string>& argv, HANDLE output, HANDLE errors, DWORD flags, PROCESS_INFORMATION& process)
{
    std::wstring line = platform::win::widen(platform::win::command_line(argv));
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = errors;
    return CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process);
}

// Under wine the tools are the Linux ones, and wine starts a Linux program without a handle to wait
// on or to ask its exit status of; it ends a pipe as soon as this side's handles are closed, however
// long the program goes on writing into it. So a Linux tool is run by /bin/sh, which sends the tool's
// output into a file and, once the tool has ended, leaves its exit status in another (written whole,
// then renamed), which this side waits for. The arguments go to the shell as positional parameters:
// its script is fixed and nothing of them is read as shell text. An argument naming a Windows drive
// is handed over in wine's Unix form, which the tool can open.
// A tool that is not there reports -1, as one that cannot be started does on POSIX.
constexpr const char* RUN_AND_REPORT = "folder=$1; shift; "
                                       "if [ -x \"$1\" ]; then \"$@\" </dev/null >\"$folder/output\" 2>/dev/null; status=$?; "
                                       "else status=-1; fi; "
                                       "echo $status >\"$folder/status.part\" && mv \"$folder/status.part\" \"$folder/status\"";
// Longer than any tool a test runs takes, so that a tool that hangs fails its test instead.
constexpr DWORD UNIX_TOOL_TIME_LIMIT_MS = 120000;
constexpr DWORD UNIX_TOOL_POLL_MS = 5;

std::string read_whole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ChildRun run_unix_child(const std::vector<std::string>& argv, UnixName unix_name)
{
    std::error_code ignored;
    const std::filesystem::path folder = make_private_folder(std::filesystem::temp_directory_path(), "kl-tool-");
    struct Removed {
        const std::filesystem::path& folder;
        ~Removed()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removed { folder };
    const std::optional<std::string> unix_folder = unix_form(folder.string(), unix_name);
    if (!unix_folder)
        return {};
    std::vector<std::string> line { UNIX_SHELL, "-c", RUN_AND_REPORT, "sh", *unix_folder };
    append_unix_command(line, argv, unix_name);

    PROCESS_INFORMATION process {};
    if (!start(line, nullptr, nullptr, 0, process))
        return {};
    // None come back for a Linux program today; should a later wine give them, they are not needed.
    if (process.hThread)
        CloseHandle(process.hThread);
    if (process.hProcess)
        CloseHandle(process.hProcess);

    const std::filesystem::path status = folder / "status";
    const ULONGLONG deadline = GetTickCount64() + UNIX_TOOL_TIME_LIMIT_MS;
    while (!std::filesystem::exists(status, ignored)) {
        if (GetTickCount64() > deadline)
            return {};
        Sleep(UNIX_TOOL_POLL_MS);
    }
    ChildRun result;
    result.output = read_whole(folder / "output");
    const std::string reported = read_whole(status);
    char* end = nullptr;
    const long code = std::strtol(reported.c_str(), &end, 10);
    if (end != reported.c_str() && *end == '\n')
        result.exit_code = static_cast<int>(code);
    return result;
}

ChildRun run_windows_child(const std::vector<std::string>& argv, DWORD& error)
{
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0))
        return {};
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE discard = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    PROCESS_INFORMATION process {};
    const bool started = start(argv, write_end, discard, CREATE_NO_WINDOW, process);
    error = started ? ERROR_SUCCESS : GetLastError();
    CloseHandle(discard);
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

} // namespace

ChildRun run_child(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return {};
    // Under wine a Unix path names a Linux tool, and a bare name not found as a Windows program is
    // looked for as one; on Windows the tools are Windows builds on the program search path.
    UnixName unix_name = wine_unix_name();
    if (unix_name && argv[0].starts_with('/'))
        return run_unix_child(argv, unix_name);
    DWORD error = ERROR_SUCCESS;
    ChildRun result = run_windows_child(argv, error);
    if (error == ERROR_FILE_NOT_FOUND && unix_name && argv[0].find_first_of("/\\") == std::string::npos)
        return run_unix_child(argv, unix_name);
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
bool runs_under_wine() { return wine_unix_name() != nullptr; }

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

std::string this_program()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return platform::win::plain_path(path);
        }
        path.resize(path.size() * 2);
    }
}

const char* private_folder_base_variable() { return "LOCALAPPDATA"; }

// wine maps the Unix root to drive Z: in every prefix it makes.
std::string from_unix_path(const std::string& unix_path)
{
    std::string path = "Z:" + unix_path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

} // namespace testing_support
