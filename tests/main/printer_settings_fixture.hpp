#pragma once
// The printer settings window against the print server of the test run, with the configuration in a
// folder of the test's own.
#include "tk_harness.hpp"
#include "../platform/test_helpers.hpp"

#include "main/config_store.hpp"
#include "main/kestrolane_master.hpp"
#include "main/printer_settings_window.hpp"
#include "platform/printers.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "tk/toplevel.hpp"

#include <filesystem>
#include <fstream>

namespace printer_settings_testing {

using namespace testing_support;
using kltest::ScopedEnv;
using kltest::ScratchFolder;

inline const std::string SAVE = "SAVE AS DEFAULT";

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string env_or_empty(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The toolkit's typed operations on widgets the window made itself.
template <class W>
W as(const tk::Widget& widget)
{
    struct At : W {
        explicit At(const std::string& path) { this->m_path = path; }
    };
    return At(widget.path());
}

// A configuration folder of the test's own, set up before anything reads $APPDATA.
class PrinterSettings : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        if (IsSkipped())
            return;
        if (env_or_empty("CUPS_SERVER").empty() || env_or_empty("KL_CUPS_FILE_QUEUE").empty())
            GTEST_SKIP() << "no test print server: start one with tests/support/test-services (scripts/test does)";
        util::Status prepared = kestrolane::prepare_config_store();
        ASSERT_TRUE(prepared.ok()) << prepared.message();
        config_file = kestrolane::CONFIG_FILE();
        auto listed = platform::list_printers();
        ASSERT_TRUE(listed.ok()) << listed.message();
    }

    // Opens the window as the sidebar button does and returns it.
    tk::Toplevel open_window()
    {
        auto* window = tk::open_window<kestrolane::PrinterSettingsWindow>(host());
        EXPECT_NE(window, nullptr);
        pump();
        return window ? window->window() : tk::Toplevel();
    }

    tk::Combobox combo_of(const tk::Toplevel& window)
    {
        for (const tk::Widget& widget : descendants(window)) {
            if (widget.widget_class() == "TCombobox")
                return as<tk::Combobox>(widget);
        }
        ADD_FAILURE() << "no printer box";
        return {};
    }

    ScratchFolder appdata { "printer-settings" };
    ScopedEnv appdata_env { "APPDATA", appdata.path() };
    ScopedEnv home_env { "HOME", appdata.path() };
    std::string config_file;
};

} // namespace printer_settings_testing
