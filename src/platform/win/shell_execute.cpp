#include "platform/win/shell_execute.hpp"
#include "platform/win/errors.hpp"

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

namespace platform::win {

namespace {

using ShellExecuteExFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

// Looked up rather than linked, so that a system without the shell still starts the program and
// can take another way.
ShellExecuteExFunction shell_execute_function()
{
    static ShellExecuteExFunction function = [] {
        HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return shell ? reinterpret_cast<ShellExecuteExFunction>(reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteExW")))
                     : nullptr;
    }();
    return function;
}

// The shell's handlers may be COM objects, which need an apartment on the calling thread; one the
// thread already has is used as it is.
class ComApartment {
public:
    ComApartment() : m_joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment()
    {
        if (m_joined)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_joined;
};

} // namespace

bool shell_execute_available() { return shell_execute_function() != nullptr; }

util::Status shell_execute(const wchar_t* verb, const std::wstring& target)
{
    ShellExecuteExFunction function = shell_execute_function();
    if (!function)
        return util::Status::failure("This system has no shell to hand the file to.");
    ComApartment apartment;
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof info;
    // No UI: a refusal comes back to us as an error instead of a box of the shell's own.
    // NOASYNC: the hand-over is complete when the call returns, even on a thread that ends soon.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = verb;
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!function(&info)) {
        DWORD error = GetLastError();
        // A file type without the verb is said in the shell's own code as well; wine leaves an
        // unrelated last error beside it, which would tell the operator of a broken program.
        const auto code = reinterpret_cast<INT_PTR>(info.hInstApp);
        if (code == SE_ERR_NOASSOC || code == SE_ERR_ASSOCINCOMPLETE)
            error = ERROR_NO_ASSOCIATION;
        return util::Status(util::Error { system_words(error), static_cast<int>(error) });
    }
    return {};
}

} // namespace platform::win
