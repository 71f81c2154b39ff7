#pragma once
// The shell's "print" verb for PDF files as a test sets it up in the wine prefix of its run: the
// ".pdf" type pointed at a file class of the test's own, whose verb runs a command the test chose,
// or that has no print verb at all. Written under HKEY_CLASSES_ROOT, which is where wine's shell
// reads file types (it does not merge HKCU\Software\Classes in, as Windows does). On a Windows PC
// the PDF association is the operator's, so the tests that use this run under wine only.
#include "platform/win/unicode.hpp"

#include <windows.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace testing_support {

// The verb's command runs apart from the test: what it copied to `path`, once that is a whole PDF
// (ended by its "%%EOF" line); empty when no whole copy came within a minute.
inline std::string whole_pdf_copy(const std::string& path)
{
    for (int i = 0; i < 600; ++i) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find("%%EOF", bytes.size() < 16 ? 0 : bytes.size() - 16) != std::string::npos)
            return bytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

class PdfPrintVerb {
public:
    // `print_command` is the verb's command line, "%1" standing for the file; nullopt: no verb.
    explicit PdfPrintVerb(const std::optional<std::wstring>& print_command)
    {
        HKEY existing = nullptr;
        m_type_existed = RegOpenKeyExW(HKEY_CLASSES_ROOT, L".pdf", 0, KEY_READ, &existing) == ERROR_SUCCESS;
        if (m_type_existed)
            RegCloseKey(existing);
        m_previous = read_default(L".pdf");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, CLASS_NAME);
        m_ok = write_default(CLASS_NAME, L"Kestrolane test PDF")
            && (!print_command || write_default(std::wstring(CLASS_NAME) + L"\\shell\\print\\command", *print_command))
            && write_default(L".pdf", CLASS_NAME);
    }
    ~PdfPrintVerb()
    {
        if (m_previous) {
            write_default(L".pdf", *m_previous);
        } else if (!m_type_existed) {
            RegDeleteTreeW(HKEY_CLASSES_ROOT, L".pdf");
            RegDeleteKeyW(HKEY_CLASSES_ROOT, L".pdf");
        } else {
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L".pdf", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegDeleteValueW(key, nullptr);
                RegCloseKey(key);
            }
        }
        RegDeleteTreeW(HKEY_CLASSES_ROOT, CLASS_NAME);
    }
    PdfPrintVerb(const PdfPrintVerb&) = delete;
    PdfPrintVerb& operator=(const PdfPrintVerb&) = delete;

    bool registered() const { return m_ok; }

    // A verb that copies the file it is handed, byte for byte, to `destination`.
    static std::wstring copying_to(const std::string& destination)
    {
        return L"\"" + system_cmd() + L"\" /c copy /b \"%1\" \"" + platform::win::wide_path(destination) + L"\" >nul";
    }
    // A verb that takes the file and leaves it alone.
    static std::wstring doing_nothing() { return L"\"" + system_cmd() + L"\" /c rem \"%1\""; }

private:
    static constexpr const wchar_t* CLASS_NAME = L"Kestrolane.TestPdf";

    static std::wstring system_cmd()
    {
        wchar_t folder[MAX_PATH] = {};
        UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        return std::wstring(folder, length) + L"\\cmd.exe";
    }
    static std::optional<std::wstring> read_default(const std::wstring& key)
    {
        DWORD size = 0;
        if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        std::wstring value(size / sizeof(wchar_t), L'\0');
        if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS)
            return std::nullopt;
        value.resize(wcsnlen(value.c_str(), value.size()));
        return value;
    }
    static bool write_default(const std::wstring& key, const std::wstring& value)
    {
        HKEY handle = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
            return false;
        LONG set = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
        return set == ERROR_SUCCESS;
    }

    bool m_type_existed = false;
    std::optional<std::wstring> m_previous;
    bool m_ok = false;
};

} // namespace testing_support
