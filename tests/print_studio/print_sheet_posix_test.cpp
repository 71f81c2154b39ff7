// What the print sheets do on a system whose printer settings are the print server's web pages
// (the printer preferences buttons start the browser there) and whose jobs are read back through
// the CUPS API: the parts of the A4 and 4x6 sheets' tests that hold on POSIX only.
#include "tk_harness.hpp"

#include "print_fixtures.hpp"
#include "../platform/print_server_support.hpp"
#include "sheet_test_support.hpp"

#include "platform/printers.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/photo_4x6_print_studio.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <regex>

using namespace kestrolane;
using namespace print_fixtures;
using namespace testing_support;

namespace {

PrintQueue one_pair()
{
    PrintQueue cards;
    cards.push_back({ rounded_front(), back_side() });
    return cards;
}

class SheetOnPosix : public TkTest {
protected:
    A4PrintPreviewStudio* open_a4()
    {
        auto* sheet = tk::open_window<A4PrintPreviewStudio>(host(), SheetMode::Single, one_pair(), "national_id", print_studio_host());
        pump();
        return sheet;
    }
    Photo4x6PrintStudio* open_4x6(PrintHost print_host = print_studio_host())
    {
        PrintQueue cards;
        cards.push_back({ card({ 20, 40, 120 }), card({ 240, 240, 240 }, false, 700, 1100) });
        auto* sheet = tk::open_window<Photo4x6PrintStudio>(host(), std::move(cards), "national_id", std::move(print_host));
        pump();
        return sheet;
    }
    sheet_support::TestConfig config;
};

} // namespace

TEST_F(SheetOnPosix, A4PrinterPreferencesOpenTheQueuesSettingsPage)
{
    A4PrintPreviewStudio* sheet = open_a4();
    const tk::Toplevel& win = sheet->window();
    sheet_support::FakeBrowser browser;
    // A real printer: its settings page opens, the name trimmed; two presses, two openings.
    config.set_printer("  Office Laser  ");
    press(win, "⚙️ Set Print Quality");
    press(win, "⚙️ Set Print Quality");
    EXPECT_TRUE(dialogs().calls().empty());
    EXPECT_EQ(browser.calls(2), (std::vector<std::string>(2, "http://localhost:631/printers/Office%20Laser\n")));
    EXPECT_TRUE(win.exists());
}


TEST_F(SheetOnPosix, A4PrinterPreferencesThatCannotBeOpenedSayWhy)
{
    A4PrintPreviewStudio* sheet = open_a4();
    kltest::ScratchFolder nothing("no-programs");
    kltest::ScopedEnv path("PATH", nothing.path());
    config.set_printer("Office Laser");
    press(sheet->window(), "⚙️ Set Print Quality");
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].title, "Error");
    EXPECT_EQ(dialogs().calls()[0].text.rfind("Could not open properties: ", 0), 0u) << dialogs().calls()[0].text;
    EXPECT_TRUE(sheet->window().exists());
}

TEST_F(SheetOnPosix, Photo4x6SetPrinterTo4x6OpensTheQueuesSettingsPage)
{
    Photo4x6PrintStudio* sheet = open_4x6();
    const tk::Toplevel& win = sheet->window();
    sheet_support::FakeBrowser browser;
    // Even a PDF printer gets the notice and its settings, once per press.
    config.set_printer(" Photo PDF Writer ");
    press(win, "⚙️ Set Printer to 4x6");
    press(win, "⚙️ Set Printer to 4x6");
    ASSERT_EQ(dialogs().calls().size(), 2u);
    for (int i : { 0, 1 }) {
        EXPECT_EQ(dialogs().calls()[i].kind, DialogCall::Kind::Info);
        EXPECT_EQ(dialogs().calls()[i].title, "Important");
        EXPECT_EQ(dialogs().calls()[i].text, "Please make sure to set the 'Document Size' to 4x6 in the printer properties!");
    }
    EXPECT_EQ(browser.calls(2), (std::vector<std::string>(2, "http://localhost:631/printers/Photo%20PDF%20Writer\n")));

    // Settings that cannot be shown: the error's own text.
    kltest::ScratchFolder nothing("no-programs");
    kltest::ScopedEnv path("PATH", nothing.path());
    press(win, "⚙️ Set Printer to 4x6");
    ASSERT_EQ(dialogs().calls().size(), 4u);
    EXPECT_EQ(dialogs().calls()[3].title, "Error");
    EXPECT_FALSE(dialogs().calls()[3].text.empty());
    EXPECT_EQ(dialogs().calls()[3].text.find("Could not open properties"), std::string::npos);
    EXPECT_TRUE(win.exists());
}

TEST_F(SheetOnPosix, Photo4x6PrintsThePageOnAPrinterQueue)
{
    REQUIRE_PRINT_SERVER();
    print_server::PrivateQueue printer;
    ASSERT_TRUE(printer.added());
    config.set_printer(printer.name());
    PrintHost print_host = print_studio_host();
    print_host.printer_support = true;
    Photo4x6PrintStudio* sheet = open_4x6(print_host);
    tk::Toplevel win = sheet->window();
    press(win, "🖨️ PRINT NOW");
    pump();
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].title, "Print Sent");
    EXPECT_EQ(dialogs().calls()[0].text, std::string("Print job sent securely to ") + printer.name() + ".");
    EXPECT_FALSE(win.exists());

    print_server::Job job = print_server::newest_job(printer.name());
    ASSERT_GT(job.id, 0);
    job = print_server::finished_job(printer.name(), job.id);
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(job.title, "Kestrolane Secure Print");
    kltest::ScratchFolder folder("4x6-job");
    std::string document = folder / "job.pdf";
    ASSERT_TRUE(print_server::fetch_document(job.id, document));
    EXPECT_EQ(kltest::pdfinfo_field(document, "Pages"), "1");
    // The 4 x 6 inch page at its own size on the queue's A4 paper, not stretched over it.
    std::string images = kltest::run({ "pdfimages", "-list", document }).output;
    EXPECT_TRUE(std::regex_search(images, std::regex(R"(\s2400\s+3600\s+rgb\s+3\s+8\s+jpeg\s+no\s+\d+\s+0\s+600\s+600\s)"))) << images;
}
