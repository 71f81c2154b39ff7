#include "test_system.hpp"

#include "platform/win/command_line.hpp"
#include "platform/win/unicode.hpp"
#include "wine_unix.hpp"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace testing_support {
namespace {

constexpr DWORD POLL_MS = 10;

std::optional<std::string> take_line(std::string& pending)
{
    std::size_t at = pending.find('\n');
    if (at == std::string::npos)
        return std::nullopt;
    std::string line = pending.substr(0, at);
    pending.erase(0, at + 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool same_name(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size()
        && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// This process's environment with `changes` applied, as CreateProcessW takes it: "NAME=value" entries
// each ending in a NUL, one more NUL at the end. Names compare without letter case, as Windows does.
std::wstring environment_block(const EnvironmentChanges& changes)
{
    std::vector<std::wstring> entries;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1)
            entries.emplace_back(entry);
        FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : changes) {
        std::wstring wide_name = platform::win::widen(name);
        std::erase_if(entries, [&](const std::wstring& entry) {
            std::size_t equals = entry.find(L'=', 1); // the "=C:=C:\..." entries start with '='
            return equals != std::wstring::npos && same_name(std::wstring_view(entry).substr(0, equals), wide_name);
        });
        if (value)
            entries.push_back(wide_name + L"=" + platform::win::widen(*value));
    }
    std::wstring block;
    for (const std::wstring& entry : entries)
        block += entry + L'\0';
    block += L'\0';
    return block;
}

// A Windows program, with pipes for its input and output.
class WindowsChild final : public BackgroundChild {
public:
    WindowsChild(PROCESS_INFORMATION process, HANDLE input, HANDLE output) : m_process(process), m_input(input), m_output(output) {}
    ~WindowsChild() override
    {
        close_input();
        kill();
        CloseHandle(m_output);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }

    std::optional<std::string> read_line(std::chrono::milliseconds bound) override
    {
        // An anonymous pipe cannot be waited on with a bound: it is looked into until a line is there.
        const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(bound.count());
        for (;;) {
            if (auto line = take_line(m_pending))
                return line;
            DWORD available = 0;
            if (!PeekNamedPipe(m_output, nullptr, 0, nullptr, &available, nullptr))
                return std::nullopt; // the program closed its output
            if (available > 0) {
                std::string buffer(available, '\0');
                DWORD count = 0;
                if (!ReadFile(m_output, buffer.data(), available, &count, nullptr))
                    return std::nullopt;
                m_pending.append(buffer, 0, count);
                continue;
            }
            if (GetTickCount64() >= end)
                return std::nullopt;
            Sleep(POLL_MS);
        }
    }

    void close_input() override
    {
        if (m_input)
            CloseHandle(m_input);
        m_input = nullptr;
    }

    std::optional<int> wait(std::chrono::milliseconds bound) override
    {
        if (WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(m_process.hProcess, &code);
        return static_cast<int>(code);
    }

    void kill() override
    {
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process.hProcess, 1);
            WaitForSingleObject(m_process.hProcess, 10000);
        }
    }

    unsigned long id() const override { return m_process.dwProcessId; }

private:
    PROCESS_INFORMATION m_process;
    HANDLE m_input;
    HANDLE m_output;
    std::string m_pending;
};

std::unique_ptr<BackgroundChild> start_windows_child(const std::vector<std::string>& argv, const BackgroundChild::Options& options,
    DWORD& error)
{
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE input_read = nullptr, input_write = nullptr, output_read = nullptr, output_write = nullptr;
    error = ERROR_NOT_ENOUGH_MEMORY;
    if (!CreatePipe(&input_read, &input_write, &inherit, 0))
        return nullptr;
    if (!CreatePipe(&output_read, &output_write, &inherit, 0)) {
        CloseHandle(input_read);
        CloseHandle(input_write);
        return nullptr;
    }
    // Our ends stay ours: a program started later must not hold this one's input open.
    SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
    HANDLE errors = options.error_file.empty()
        ? CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr)
        : CreateFileW(options.error_file.wstring().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
              FILE_ATTRIBUTE_NORMAL, nullptr);
    std::wstring environment = environment_block(options.environment);
    std::wstring line = platform::win::widen(platform::win::command_line(argv));
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = output_write;
    startup.hStdError = errors;
    PROCESS_INFORMATION process {};
    bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr,
        &startup, &process);
    error = started ? ERROR_SUCCESS : GetLastError();
    CloseHandle(input_read);
    CloseHandle(output_write);
    if (errors != INVALID_HANDLE_VALUE)
        CloseHandle(errors);
    if (!started) {
        CloseHandle(input_write);
        CloseHandle(output_read);
        return nullptr;
    }
    return std::make_unique<WindowsChild>(process, input_write, output_read);
}

// A Linux tool under wine. wine starts it with no handle to wait on and with none of our pipes, so a
// shell stands between: it gives the tool a FIFO for its input, held open until a file
// "close-input" appears, sends its output into a file read here, and leaves the exit status in a
// file once the tool has ended. It ends the tool when a file "kill" appears, or when this program
// has stopped touching the file "alive" (it has crashed or was killed), so that no tool outlives
// its test. The arguments go to the shell as positional parameters: nothing of them is read as
// shell text. This side never looks at the FIFO itself (wine opens what it examines, and a FIFO's
// opening waits for a writer); the shell removes it before it reports.
constexpr const char* WATCH_AND_REPORT
    = "folder=$1; errors=$2; shift 2; "
      "mkfifo \"$folder/input\" && exec 3<>\"$folder/input\" || exit 1; "
      "\"$@\" <\"$folder/input\" >\"$folder/output\" 2>\"$errors\" 3>&- & child=$!; : >\"$folder/running\"; "
      "while kill -0 $child 2>/dev/null; do "
      "  [ -e \"$folder/close-input\" ] && exec 3>&-; "
      "  if [ -e \"$folder/kill\" ] || [ $(($(date +%s) - $(stat -c %Y \"$folder/alive\"))) -gt 10 ]; then kill -9 $child; fi; "
      "  sleep 0.05; "
      "done; "
      "wait $child; status=$?; rm -f \"$folder/input\"; echo $status >\"$folder/status.part\" && mv \"$folder/status.part\" \"$folder/status\"";
constexpr DWORD SHELL_START_BOUND_MS = 20000;
constexpr std::chrono::seconds HEARTBEAT { 1 };

std::string read_whole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UnixChild final : public BackgroundChild {
public:
    explicit UnixChild(std::filesystem::path folder) : m_folder(std::move(folder))
    {
        mark("alive");
        m_heartbeat = std::thread([this] {
            std::unique_lock lock(m_mutex);
            while (!m_stopping.wait_for(lock, HEARTBEAT, [this] { return m_stop; }))
                mark("alive");
        });
    }
    ~UnixChild() override
    {
        close_input();
        kill();
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_stopping.notify_all();
        m_heartbeat.join();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::optional<std::string> read_line(std::chrono::milliseconds bound) override
    {
        const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(bound.count());
        for (;;) {
            if (auto line = take_line(m_pending))
                return line;
            std::ifstream output(m_folder / "output", std::ios::binary);
            output.seekg(static_cast<std::streamoff>(m_read));
            std::string more((std::istreambuf_iterator<char>(output)), {});
            m_read += more.size();
            m_pending += more;
            if (!more.empty())
                continue;
            if (GetTickCount64() >= end || has_ended())
                return take_line(m_pending);
            Sleep(POLL_MS);
        }
    }

    void close_input() override { mark("close-input"); }

    std::optional<int> wait(std::chrono::milliseconds bound) override
    {
        const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(bound.count());
        while (!has_ended()) {
            if (GetTickCount64() >= end)
                return std::nullopt;
            Sleep(POLL_MS);
        }
        const std::string reported = read_whole(m_folder / "status");
        return std::atoi(reported.c_str());
    }

    void kill() override
    {
        if (has_ended())
            return;
        mark("kill");
        wait(std::chrono::seconds(10));
    }

    unsigned long id() const override { return 0; } // no Windows process of its own

    bool started()
    {
        // Until the shell has started the tool, a kill would find nothing to end.
        const ULONGLONG end = GetTickCount64() + SHELL_START_BOUND_MS;
        std::error_code ignored;
        while (!std::filesystem::exists(m_folder / "running", ignored) && !has_ended()) {
            if (GetTickCount64() >= end)
                return false;
            Sleep(POLL_MS);
        }
        return true;
    }

private:
    bool has_ended() const
    {
        std::error_code ignored;
        return std::filesystem::exists(m_folder / "status", ignored);
    }
    void mark(const char* name) const { std::ofstream(m_folder / name).put('\n'); }

    std::filesystem::path m_folder;
    std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stop = false;
    std::thread m_heartbeat;
    std::size_t m_read = 0;
    std::string m_pending;
};

std::unique_ptr<BackgroundChild> start_unix_child(const std::vector<std::string>& argv, const BackgroundChild::Options& options,
    UnixName unix_name)
{
    std::filesystem::path folder = make_private_folder(std::filesystem::temp_directory_path(), "kl-child-");
    auto child = std::make_unique<UnixChild>(folder);
    std::optional<std::string> unix_folder = unix_form(folder.string(), unix_name);
    std::optional<std::string> errors = options.error_file.empty() ? std::optional<std::string>("/dev/null")
                                                                    : unix_form(options.error_file.string(), unix_name);
    if (!unix_folder || !errors)
        return nullptr;
    std::vector<std::string> line { UNIX_SHELL, "-c", WATCH_AND_REPORT, "sh", *unix_folder, *errors };
    if (!options.environment.empty()) {
        line.push_back("/usr/bin/env");
        for (const auto& [name, value] : options.environment)
            if (!value)
                line.insert(line.end(), { "-u", name });
        for (const auto& [name, value] : options.environment)
            if (value)
                line.push_back(name + "=" + *value);
    }
    append_unix_command(line, argv, unix_name);

    std::wstring command = platform::win::widen(platform::win::command_line(line));
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    // None come back for a Linux program today; should a later wine give them, they are not needed.
    if (process.hThread)
        CloseHandle(process.hThread);
    if (process.hProcess)
        CloseHandle(process.hProcess);
    if (!child->started())
        return nullptr;
    return child;
}

} // namespace

std::unique_ptr<BackgroundChild> BackgroundChild::start(const std::vector<std::string>& argv, const Options& options)
{
    if (argv.empty())
        return nullptr;
    // As run_child(): under wine a Unix path names a Linux tool, and so does a bare name that is no
    // Windows program.
    UnixName unix_name = wine_unix_name();
    if (unix_name && argv[0].starts_with('/'))
        return start_unix_child(argv, options, unix_name);
    DWORD error = ERROR_SUCCESS;
    std::unique_ptr<BackgroundChild> child = start_windows_child(argv, options, error);
    if (!child && error == ERROR_FILE_NOT_FOUND && unix_name && argv[0].find_first_of("/\\") == std::string::npos)
        return start_unix_child(argv, options, unix_name);
    return child;
}

} // namespace testing_support
