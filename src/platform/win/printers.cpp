#include "platform/printers.hpp"
#include "platform/win/errors.hpp"
#include "platform/win/unicode.hpp"

#include <windows.h>
#include <winspool.h>

namespace platform {

namespace {

// The printers installed on this computer (not connections to printers shared by others), at
// level 4: the name and little else, answered by the spooler without asking any driver.
util::Result<std::vector<std::string>> local_printers()
{
    using Names = util::Result<std::vector<std::string>>;
    DWORD needed = 0;
    DWORD count = 0;
    std::vector<BYTE> buffer;
    for (;;) {
        if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.empty() ? nullptr : buffer.data(),
                static_cast<DWORD>(buffer.size()), &needed, &count))
            break;
        DWORD error = GetLastError();
        // The list may grow between the two calls: ask again with the size it has now.
        if (error != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size())
            return win::system_error("Cannot list the printers", error);
        buffer.resize(needed);
    }
    std::vector<std::string> names;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        names.push_back(win::narrow(printers[i].pPrinterName));
    return Names(std::move(names));
}

} // namespace

bool printer_support()
{
    // Read from the process's environment itself: the C runtime's copy misses later changes.
    wchar_t off[8] = {};
    DWORD length = GetEnvironmentVariableW(win::widen(NO_PRINTER_SUPPORT_ENV).c_str(), off, 8);
    if (length > 0 && !(length == 1 && off[0] == L'0'))
        return false;
    // The spooler answers only while its service runs.
    return local_printers().ok();
}

util::Result<std::vector<std::string>> list_printers() { return local_printers(); }

util::Result<std::optional<std::string>> default_printer()
{
    using Default = util::Result<std::optional<std::string>>;
    DWORD size = 0;
    if (!GetDefaultPrinterW(nullptr, &size)) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return std::optional<std::string>();
        if (error != ERROR_INSUFFICIENT_BUFFER)
            return win::system_error("Cannot read the default printer", error);
    }
    std::wstring name(size, L'\0');
    if (!GetDefaultPrinterW(name.data(), &size)) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return std::optional<std::string>();
        return win::system_error("Cannot read the default printer", error);
    }
    name.resize(wcsnlen(name.c_str(), name.size()));
    return Default(std::optional<std::string>(win::narrow(name)));
}

util::Status set_default_printer(std::string_view name)
{
    if (name.empty())
        return util::Status::failure("No printer is named.");
    std::wstring wide = win::widen(name);
    // Opened first so that an unknown printer is refused with the spooler's own words and the
    // default is left as it was.
    HANDLE printer = nullptr;
    if (!OpenPrinterW(wide.data(), &printer, nullptr)) {
        DWORD error = GetLastError();
        return util::Status(util::Error { win::system_words(error), static_cast<int>(error) });
    }
    ClosePrinter(printer);
    // This user's default only; what others see is theirs.
    if (!SetDefaultPrinterW(wide.c_str()))
        return win::system_error("Cannot make " + std::string(name) + " the default printer", GetLastError());
    return {};
}

// Windows keeps one default printer per user and no system-wide one under it: the user's default is
// their own choice.
util::Result<std::optional<std::string>> user_default_printer() { return default_printer(); }

// With no default the spooler names one itself as soon as a printer is there; printing made no
// printer appear, so a default that was none has nothing to be put back to.
util::Status restore_user_default_printer(const std::optional<std::string>& choice)
{
    if (choice)
        return set_default_printer(*choice);
    return {};
}

} // namespace platform
