// The printer settings window when libcups cannot reach its print server.
#include "printer_settings_fixture.hpp"

#include <cups/cups.h>
#include <filesystem>

using namespace printer_settings_testing;

TEST_F(PrinterSettings, UnreachablePrintServerShowsThePlaceholderThatIsNeverSaved)
{
    // libcups keeps its server per thread; point this thread at a server that is not there.
    ScratchFolder nowhere("no-print-server");
    cupsSetServer((nowhere / "cups.sock").c_str());
    tk::Toplevel window = open_window();
    cupsSetServer(nullptr);

    tk::Combobox combo = combo_of(window);
    EXPECT_EQ(combo.values(), std::vector<std::string> { kestrolane::NO_PRINTERS_FOUND });
    EXPECT_EQ(combo.get(), kestrolane::NO_PRINTERS_FOUND);
    press(window, SAVE);
    pump();
    EXPECT_TRUE(dialogs().calls().empty());
    EXPECT_TRUE(window.exists());
    EXPECT_FALSE(std::filesystem::exists(config_file));
}
