#include "program_screen.hpp"

#include "platform/win/unicode.hpp"
#include "windows_of.hpp"

namespace testing_support {

// The desktop is the one this test program has: wine draws it on the X screen it was started on.
struct ProgramScreen::Server {};

ProgramScreen::ProgramScreen() : m_server(nullptr) {}
ProgramScreen::~ProgramScreen() = default;

bool ProgramScreen::start() { return true; }

// Nothing of the X screen reaches a Windows program: it is started without DISPLAY, as on Windows.
EnvironmentChanges ProgramScreen::environment() const
{
    return { { "DISPLAY", std::nullopt } };
}

bool ProgramScreen::window_appears(const BackgroundChild& program, const std::string& title, double seconds) const
{
    return window_of(static_cast<DWORD>(program.id()), title, seconds) != nullptr;
}

// %TEMP% and %TMP% both, since GetTempPathW reads TMP first; the private print folder lies in the
// local application data.
EnvironmentChanges program_folders(const std::filesystem::path& appdata, const std::filesystem::path& temp,
    const std::filesystem::path& private_base)
{
    auto utf8 = [](const std::filesystem::path& path) { return platform::win::narrow(path.wstring()); };
    return { { "APPDATA", utf8(appdata) }, { "TEMP", utf8(temp) }, { "TMP", utf8(temp) }, { "LOCALAPPDATA", utf8(private_base) } };
}

} // namespace testing_support
