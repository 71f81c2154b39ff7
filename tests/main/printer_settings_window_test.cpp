// The printer settings window against the print server of the test run, with the configuration in a
// folder of the test's own.
#include "printer_settings_fixture.hpp"

#include <filesystem>

using namespace printer_settings_testing;
using kestrolane::best_guess;
using kestrolane::preselected_printer;

namespace {

struct PresetCase {
    std::vector<std::string> printers;
    std::string saved;
    int expected;
};

} // namespace

TEST(PrinterChoice, PreselectsSavedThenPhysicalThenFirst)
{
    const std::vector<std::string> windows_like = { "Microsoft Print to PDF", "Office Fax", "HP LaserJet 1020" };
    const std::vector<std::string> all_virtual = { "Microsoft XPS Document Writer", "Send To OneNote 2016", "cups-pdf", "myfaxes" };
    const PresetCase cases[] = {
        { windows_like, "", 2 },                         // the physical printer behind the virtual ones
        { windows_like, "Microsoft Print to PDF", 0 },   // a saved PDF printer still installed wins
        { windows_like, "microsoft print to pdf", 2 },   // letter case must match exactly
        { windows_like, "Removed Printer", 2 },          // a printer no longer installed is not shown
        { windows_like, " HP LaserJet 1020", 2 },        // blanks are part of the saved name
        { all_virtual, "", 0 },                          // every name marked, also inside a longer word
        { all_virtual, "myfaxes", 3 },
        { {}, "", -1 },
        { {}, "HP LaserJet 1020", -1 },
    };
    for (const PresetCase& c : cases)
        EXPECT_EQ(preselected_printer(c.printers, c.saved), c.expected) << "saved \"" << c.saved << "\"";
    EXPECT_EQ(best_guess(windows_like), "HP LaserJet 1020");
    EXPECT_EQ(best_guess(all_virtual), "");
    EXPECT_EQ(best_guess({ kestrolane::NO_PRINTERS_FOUND }), kestrolane::NO_PRINTERS_FOUND);
}

TEST(PrinterChoice, WindowIsCentredByItsFixedSizeButNeverOffTheScreen)
{
    struct Case {
        int screen_width, screen_height, x, y;
    } cases[] = { { 1366, 768, 458, 194 }, { 1367, 769, 458, 194 }, { 1920, 1080, 735, 350 }, { 401, 301, 0, 0 } };
    for (const Case& c : cases) {
        auto at = kestrolane::settings_window_position(c.screen_width, c.screen_height);
        EXPECT_EQ(at.x, c.x) << c.screen_width;
        EXPECT_EQ(at.y, c.y) << c.screen_height;
    }
}


TEST_F(PrinterSettings, SidebarButtonOpensTheWindowAndSavingStoresOnlyThePrinter)
{
    std::string pdf_queue = env_or_empty("KL_CUPS_PDF_QUEUE");
    if (pdf_queue.empty())
        GTEST_SKIP() << "the test print server has no PDF queue (needs root)";
    write_file(config_file, "{\r\n  \"api_url\": \"https://updates.example/api\",\r\n  \"default_printer\": \"Removed Printer\",\r\n"
                            "  \"zoom\": 2\r\n}");

    tk::Toplevel main_host(tk::root());
    auto* master = tk::open_window<kestrolane::KestrolaneMaster>(main_host, "https://127.0.0.1:1/none");
    ASSERT_NE(master, nullptr);
    pump();
    press(main_host, "⚙️ Printer Settings");
    pump();
    tk::Widget save_button = find_by_text(main_host, SAVE);
    ASSERT_FALSE(save_button.empty());
    tk::Toplevel window = as<tk::Toplevel>(save_button.toplevel());

    EXPECT_EQ(window.title(), "Global Printer Settings");
    EXPECT_EQ(window.geometry(), "450x380+458+194"); // the 1366 x 768 screen of the test run
    EXPECT_EQ(tk::grab_current(), window);
    EXPECT_EQ(window.cget("-bg"), "#0f172a");
    for (const char* text : { "⚙️ Software Settings", "Select Default Hardware Printer:" })
        EXPECT_FALSE(find_by_text(window, text).empty()) << text;
    tk::Combobox combo = combo_of(window);
    // The print server's queues as listed now (other tests add and remove queues of their own).
    std::vector<std::string> shown = combo.values();
    for (const std::string& queue : { env_or_empty("KL_CUPS_FILE_QUEUE"), pdf_queue })
        EXPECT_NE(std::find(shown.begin(), shown.end(), queue), shown.end()) << queue;
    EXPECT_EQ(combo.cget("-state"), "readonly");
    // The saved printer is gone, and the PDF queue is skipped for a physical-looking one.
    EXPECT_EQ(combo.get(), best_guess(shown));
    EXPECT_NE(combo.get(), pdf_queue);
    // The test displays keep the pointer in their far corner, away from every window, so the picture
    // shows the button at rest. Nothing moves it: a window that maps under the pointer on a display
    // with no window manager takes the keyboard focus by itself, and Tk then keeps a stale focus
    // record that a later focus change reads after the window is gone.
    pump();
    save_screenshot(window, "printer_settings_window");

    combo.set(pdf_queue);
    press(window, SAVE);
    pump();
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].kind, DialogCall::Kind::Info);
    EXPECT_EQ(dialogs().calls()[0].title, "Saved");
    EXPECT_EQ(dialogs().calls()[0].text, "'" + pdf_queue +
            "' has been saved as your Default Printer for Kestrolane!\n\n(This will not affect your Windows OS defaults)");
    EXPECT_EQ(dialogs().calls()[0].parent, window.path());
    EXPECT_FALSE(window.exists());
    EXPECT_TRUE(tk::grab_current().empty());
    EXPECT_EQ(read_file(config_file), "{\r\n  \"api_url\": \"https://updates.example/api\",\r\n  \"default_printer\": \"" + pdf_queue +
            "\",\r\n  \"zoom\": 2\r\n}");
    // The print system's own default is not touched.
    auto system_default = platform::default_printer();
    ASSERT_TRUE(system_default.ok());
    EXPECT_NE(system_default->value_or(""), pdf_queue);

    // Opened again, it lists anew and shows the PDF printer just saved although the rule of
    // virtual printers would skip it.
    press(main_host, "⚙️ Printer Settings");
    pump();
    tk::Widget again = find_by_text(main_host, SAVE);
    ASSERT_FALSE(again.empty());
    EXPECT_NE(again.toplevel(), window);
    EXPECT_EQ(combo_of(as<tk::Toplevel>(again.toplevel())).get(), pdf_queue);
}

TEST_F(PrinterSettings, SavedNameMustMatchLetterCaseAndBlanks)
{
    std::string pdf_queue = env_or_empty("KL_CUPS_PDF_QUEUE");
    if (pdf_queue.empty())
        GTEST_SKIP() << "the test print server has no PDF queue (needs root)";
    std::string upper = pdf_queue;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    for (const std::string& saved : { upper, pdf_queue + " " }) {
        write_file(config_file, "{\"default_printer\": \"" + saved + "\"}");
        tk::Toplevel window = open_window();
        // Judged against the list the window shows: other tests add and remove queues meanwhile.
        EXPECT_EQ(combo_of(window).get(), best_guess(combo_of(window).values())) << saved;
        window.destroy();
        pump();
    }
    EXPECT_TRUE(dialogs().calls().empty());
}

TEST_F(PrinterSettings, NothingSelectedNeitherSavesNorCloses)
{
    tk::Toplevel window = open_window();
    combo_of(window).set("");
    press(window, SAVE);
    pump();
    EXPECT_TRUE(window.exists());
    EXPECT_TRUE(dialogs().calls().empty());
    EXPECT_FALSE(std::filesystem::exists(config_file));
}

TEST_F(PrinterSettings, FailedSaveIsNotReportedAsSavedAndTheWindowStays)
{
    const std::string stored = "{\r\n  \"default_printer\": \"old-printer\"\r\n}";
    write_file(config_file, stored);
    std::filesystem::permissions(config_file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read
            | std::filesystem::perms::others_read);

    tk::Toplevel window = open_window();
    combo_of(window).set(env_or_empty("KL_CUPS_FILE_QUEUE"));
    press(window, SAVE);
    pump();
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].kind, DialogCall::Kind::Error);
    EXPECT_EQ(dialogs().calls()[0].title, "System Error");
    EXPECT_EQ(dialogs().calls()[0].text.rfind("Cannot save settings!\nReason: ", 0), 0u) << dialogs().calls()[0].text;
    EXPECT_TRUE(window.exists());
    EXPECT_EQ(tk::grab_current(), window);
    EXPECT_EQ(read_file(config_file), stored);

    // Once the file can be written again, the same window saves.
    std::filesystem::permissions(config_file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    press(window, SAVE);
    pump();
    ASSERT_EQ(dialogs().calls().size(), 2u);
    EXPECT_EQ(dialogs().calls()[1].title, "Saved");
    EXPECT_FALSE(window.exists());
}
