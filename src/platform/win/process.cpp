/*
 * Turns a program's name into a path and starts that path as a new process. find_program searches
 * one list, the system folder ahead of PATH, and takes the first folder that holds the file. Its
 * result goes to start_process as the program, so CreateProcessW does no search of its own.
 * Nothing is kept between calls, and PATH is read anew each time.
 */
#include "platform/win/process.hpp"
#include "platform/win/errors.hpp"
#include "platform/win/handle.hpp"
#include "platform/win/unicode.hpp"

#include <windows.h>

namespace platform::win {

namespace {

bool is_program_file(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "C:tools" and "\tools" do not pass: they depend on the current folder or drive.
bool is_absolute(const std::wstring& folder)
{
    return (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) || folder.starts_with(L"\\\\");
}

std::wstring system_folder()
{
    std::wstring folder(MAX_PATH, L'\0');
    // The returned length leaves out the terminator, so this trims the buffer to the text. On
    // failure it is 0, and the search skips the empty entry.
    folder.resize(GetSystemDirectoryW(folder.data(), MAX_PATH));
    return folder;
}

} // namespace

util::Result<std::wstring> find_program(const std::string& name)
{
    if (name.empty())
        return util::Result<std::wstring>::failure("No program to start.");
    std::wstring wide = widen(name);
    // Returned without a look at the disk; a wrong path shows only when start_process fails.
    if (wide.find_first_of(L"\\/:") != std::wstring::npos)
        return wide;
    std::wstring file = wide.find(L'.') == std::wstring::npos ? wide + L".exe" : wide;

    std::wstring folders = system_folder() + L";";
    // This size includes the terminator; the second call returns the length without it.
    DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size > 0) {
        std::wstring path(size, L'\0');
        path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
        folders += path;
    }
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(L';', start);
        if (end == std::wstring::npos)
            end = folders.size();
        std::wstring folder = folders.substr(start, end - start);
        // A PATH entry may stand in quotes, which are not part of the folder's name.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        if (is_absolute(folder)) {
            std::wstring candidate = folder + (folder.back() == L'\\' ? L"" : L"\\") + file;
            if (is_program_file(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return util::Result<std::wstring>::failure("Cannot start " + name + ": the program was not found");
}

util::Status start_process(const std::wstring& program, const std::string& command_line, Wait wait)
{
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring line = widen(command_line);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP,
            nullptr, nullptr, &startup, &process))
        return system_error("Cannot start " + narrow(program), GetLastError(), narrow(program));
    UniqueHandle child(process.hProcess);
    UniqueHandle thread(process.hThread);
    // Waits without a time limit, so a program that never ends holds the calling thread.
    if (wait == Wait::ForExit)
        WaitForSingleObject(child.get(), INFINITE);
    return {};
}

} // namespace platform::win
