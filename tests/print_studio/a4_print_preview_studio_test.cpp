// The A4 card sheet under Xvfb: its window in both modes, the preview, the close buttons and the
// queue, the printer preferences button, and the main window's multi-card button.
#include "tk_harness.hpp"

#include "print_fixtures.hpp"
#include "sheet_test_support.hpp"

#include "main/kestrolane_master.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

using namespace kestrolane;
using namespace print_fixtures;
using namespace testing_support;

namespace {

// Opens sheets on the harness's host window and reads them back as a user would see them, through
// widget texts and canvas items. The pointer a sheet is opened with is used only while its window
// is up.
class A4Sheet : public TkTest {
protected:
    // Takes the queue by value and moves it into the sheet, so a test has to change its cards
    // before the call. The sheet gets no queue owner this way. Pumping before the return lets the
    // tests look at the window straight away.
    A4PrintPreviewStudio* open_single(PrintQueue cards, const std::string& card_type = "national_id")
    {
        auto* sheet = tk::open_window<A4PrintPreviewStudio>(host(), SheetMode::Single, std::move(cards), card_type, print_studio_host());
        pump();
        return sheet;
    }
    // One pair for each flag, with a rounded front for true and a square one for false, and the
    // same kind of back for both. pairs({ true, false }) is a rounded card followed by a square
    // one.
    static PrintQueue pairs(std::initializer_list<bool> rounded)
    {
        PrintQueue cards;
        for (bool r : rounded)
            cards.push_back({ r ? rounded_front() : square_front(), back_side() });
        return cards;
    }
    // Tries the known status texts in turn and returns the first one found in the window. With
    // none of them present it returns an empty string, so the caller's comparison fails and shows
    // what was expected.
    std::string status_of(const A4PrintPreviewStudio& sheet)
    {
        for (const char* text : { "✨ Detected: Curved", "✨ Detected: Sharp Cut", "✨ Smart Mode: Mixed" })
            if (!find_by_text(sheet.window(), text).empty())
                return text;
        return "";
    }
    // Keeps the order in which canvas_items lists the items. Tests that index the lines or compare
    // whole lists depend on that order.
    static std::vector<CanvasItem> of_type(const tk::Canvas& canvas, const std::string& type)
    {
        std::vector<CanvasItem> items;
        for (CanvasItem& item : canvas_items(canvas))
            if (item.type == type)
                items.push_back(std::move(item));
        return items;
    }
    // Holds the printer setting; a test that needs a printer sets it here before the press that
    // depends on it.
    sheet_support::TestConfig config;
};

} // namespace

// The offsets in the expected geometry come from centring: (1366 - 750) / 2 = 308 and (768 - 520)
// / 2 = 124.
TEST_F(A4Sheet, SingleSheetWindowControlsAndPreview)
{
    A4PrintPreviewStudio* sheet = open_single(pairs({ true }));
    ASSERT_NE(sheet, nullptr);
    const tk::Toplevel& win = sheet->window();
    EXPECT_EQ(win.title(), "Kestrolane - Single Quick Print");
    // 750 x 520 on every screen, centred on the 1366 x 768 test screen, holding the grab.
    EXPECT_EQ(win.geometry(), "750x520+308+124");
    EXPECT_EQ(tk::grab_current(), win);
    EXPECT_EQ(status_of(*sheet), "✨ Detected: Curved");
    for (const char* text : { "🖨️ Quick Print", "🖨️ PRINT NOW", "⚙️ Set Print Quality", "Close Quick Print" })
        EXPECT_FALSE(find_by_text(win, text).empty()) << text;
    // The canvas keeps the shape of an A4 page: 501 / 354 is about 1.415, and 297 / 210 about
    // 1.414.
    EXPECT_EQ(sheet->canvas().cget("-width"), "354");
    EXPECT_EQ(sheet->canvas().cget("-height"), "501");

    // One 315 x 101 strip at (15, 0), cut lines at y 0 and 101 and at x 15, 171 and 327.
    auto images = of_type(sheet->canvas(), "image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].coords, (std::vector<double> { 15, 0 }));
    // A canvas image item has a single point as its coordinates, so the size has to be asked of
    // the Tk image itself.
    EXPECT_EQ(tk::call_text({ "image", "width", images[0].image }), "315");
    EXPECT_EQ(tk::call_text({ "image", "height", images[0].image }), "101");
    // Horizontal lines come first, then the three vertical ones, and the comparison includes that
    // order. One row of cards gives 2 + 3 = 5 lines. The columns are 156 pixels apart (15, 171,
    // 327), so the 315-pixel strip, ending at 330, reaches 3 pixels past the last line.
    std::vector<std::vector<double>> lines;
    for (const CanvasItem& line : of_type(sheet->canvas(), "line")) {
        lines.push_back(line.coords);
        EXPECT_EQ(line.fill, "#999999");
        EXPECT_EQ(sheet->canvas().itemcget(line.id, "-dash"), "4 4");
    }
    EXPECT_EQ(lines, (std::vector<std::vector<double>> { { 15, 0, 327, 0 }, { 15, 101, 327, 101 }, { 15, 0, 15, 101 }, { 171, 0, 171, 101 },
                         { 327, 0, 327, 101 } }));
}

TEST_F(A4Sheet, PanelAndPaperAsLaidOut)
{
    A4PrintPreviewStudio* sheet = open_single(pairs({ false }));
    ASSERT_NE(sheet, nullptr);
    // Each entry gives a widget's look and, after the bar, how it is packed. The whole list is
    // compared, so a widget that is added, dropped or reordered fails the test too. The left panel
    // has propagate 0, which holds it at 250 pixels instead of letting it shrink to its contents.
    EXPECT_EQ(sheet_support::sheet_layout(sheet->window()),
        (std::vector<std::string> {
            "window bg #0f172a",
            "Frame #1e293b width 250 padx 0 pady 0 propagate 0 | left fill y expand 0 padx 0 pady 0",
            "Frame #0f172a width 0 padx 0 pady 0 propagate 1 | right fill both expand 1 padx 0 pady 0",
            "Label \"🖨️ Quick Print\" 16 bold #1e293b/#38bdf8 | top fill none expand 0 padx 0 pady 20 5",
            "Label \"✨ Detected: Sharp Cut\" 9 bold #1e293b/#facc15 | top fill none expand 0 padx 0 pady 0 30",
            "Button \"🖨️ PRINT NOW\" 12 bold #10b981/white pady 12 flat hand2 | top fill x expand 0 padx 15 pady 20 10",
            "Button \"⚙️ Set Print Quality\" 10 bold #3b82f6/white pady 8 flat hand2 | top fill x expand 0 padx 15 pady 0 20",
            "Button \"Close Quick Print\" 9 bold #be123c/white pady 8 flat hand2 | bottom fill x expand 0 padx 15 pady 20",
            "Frame black width 0 padx 2 pady 2 propagate 1 | top fill none expand 1 padx 0 pady 0",
            "Canvas white highlight 0 | top fill both expand 1 padx 0 pady 0",
        }));
}

TEST_F(A4Sheet, StatusLineReportsTheFirstFrontAsGiven)
{
    struct Case {
        PrintQueue cards;
        const char* card_type;
        const char* status;
    };
    // In the first row the square front comes first and decides, although a rounded one follows.
    // "MahaID" gives Curved in spite of its square front, so the card type can decide as well;
    // "ayushmancard" with the same front does not. An empty queue falls back to Sharp Cut.
    Case cases[] = {
        { pairs({ false, true }), "national_id", "✨ Detected: Sharp Cut" },
        { pairs({ false }), "MahaID", "✨ Detected: Curved" },
        { pairs({ false }), "ayushmancard", "✨ Detected: Sharp Cut" },
        { {}, "smartcard", "✨ Detected: Sharp Cut" },
    };
    for (Case& c : cases) {
        // Noted now, because the queue is moved into the sheet on the next line.
        bool empty = c.cards.empty();
        A4PrintPreviewStudio* sheet = open_single(std::move(c.cards), c.card_type);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(status_of(*sheet), c.status) << c.card_type;
        if (empty) {
            EXPECT_TRUE(of_type(sheet->canvas(), "image").empty());
            EXPECT_EQ(of_type(sheet->canvas(), "line").size(), 4u) << "one line at the top, three of no length";
        }
        // The window goes before the next case opens its own, so two sheets are never up together
        // and competing for the grab.
        sheet->window().destroy();
        pump();
    }
}

TEST_F(A4Sheet, PreviewLeavesOutAPairThatCannotBeDrawn)
{
    PrintQueue cards = pairs({ true, false, false });
    // An empty image cannot be drawn. It sits at index 1, and the message counts from one, hence
    // "card 2" below.
    cards[1].front = imaging::Image();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    A4PrintPreviewStudio* sheet = open_single(std::move(cards));
    const std::string error_output = ::testing::internal::GetCapturedStderr();
    // Both captures are ended before the first ASSERT, which would leave the test early and keep
    // the output redirected.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "nothing goes to standard output";
    ASSERT_NE(sheet, nullptr);
    // rfind with position 0 tests for a prefix, so the reason after the colon is left open.
    EXPECT_EQ(error_output.rfind("kestrolane: Error rendering card 2: ", 0), 0u) << error_output;
    std::vector<std::vector<double>> at;
    for (const CanvasItem& image : of_type(sheet->canvas(), "image"))
        at.push_back(image.coords);
    // The third pair moves up into the second row, at y 101, and leaves no gap where the failed
    // one would have been.
    EXPECT_EQ(at, (std::vector<std::vector<double>> { { 15, 0 }, { 15, 101 } }));
    auto lines = of_type(sheet->canvas(), "line");
    // Two drawn rows give three horizontal and three vertical lines. Index 2 is therefore the
    // bottom line, at 2 x 101 = 202, and index 5 the last vertical one, which ends at the same
    // height.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2].coords, (std::vector<double> { 15, 202, 327, 202 }));
    EXPECT_EQ(lines[5].coords, (std::vector<double> { 327, 0, 327, 202 }));
}

TEST_F(A4Sheet, MultiSheetOnTheQueueAndItsTwoWaysToClose)
{
    // Stands in for the main window: it holds the queue the sheet works on and counts how often it
    // is asked to redraw.
    sheet_support::FakeOwner owner { tk::Toplevel(host()) };
    for (bool rounded : { true, false, true, false, true })
        owner.queue.push_back({ rounded ? rounded_front() : square_front(), back_side() });
    auto* sheet = tk::open_window<A4PrintPreviewStudio>(host(), owner, print_studio_host());
    pump();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->window().title(), "Kestrolane - Multi-Card Quick Print");
    // Centred again: (1366 - 800) / 2 = 283 and (768 - 600) / 2 = 84.
    EXPECT_EQ(sheet->window().geometry(), "800x600+283+84") << "a 768-pixel screen";
    EXPECT_EQ(sheet->scale(), 13.5);
    EXPECT_EQ(status_of(*sheet), "✨ Smart Mode: Mixed");
    std::vector<double> tops;
    for (const CanvasItem& image : of_type(sheet->canvas(), "image"))
        tops.push_back(image.coords[1]);
    // Five rows, 105 pixels apart, in place of the 101 of the single sheet.
    EXPECT_EQ(tops, (std::vector<double> { 0, 105, 210, 315, 420 }));
    std::string shot = save_screenshot(sheet->window(), "a4_multi_sheet_5_pairs");
    EXPECT_FALSE(shot.empty());

    // The close box leaves the queue as it is.
    sheet->window().destroy();
    pump();
    EXPECT_EQ(owner.queue.size(), 5u);
    EXPECT_EQ(owner.redraws, 0);

    // "Close Multi Print" empties the very queue the sheet was given, then redraws the counter.
    sheet = tk::open_window<A4PrintPreviewStudio>(host(), owner, print_studio_host());
    pump();
    // Copied out of the sheet first, because the press closes the window and the sheet should not
    // be asked for it afterwards.
    tk::Toplevel win = sheet->window();
    press(win, "Close Multi Print");
    pump();
    EXPECT_FALSE(win.exists());
    EXPECT_TRUE(owner.queue.empty());
    EXPECT_EQ(owner.redraws, 1);
}

TEST_F(A4Sheet, CloseButtonsWithoutAQueueOwnerOnlyClose)
{
    // This constructor is given a mode and a queue but no owner, so there is nothing to empty or
    // redraw. The mode decides which label the close button carries.
    for (SheetMode mode : { SheetMode::Single, SheetMode::Multi }) {
        auto* sheet = tk::open_window<A4PrintPreviewStudio>(host(), mode, pairs({ true }), "aadhaar", print_studio_host());
        pump();
        tk::Toplevel win = sheet->window();
        press(win, mode == SheetMode::Single ? "Close Quick Print" : "Close Multi Print");
        pump();
        EXPECT_FALSE(win.exists());
    }
    // Closing asks no question and reports no error.
    EXPECT_TRUE(dialogs().calls().empty());
}

TEST_F(A4Sheet, TheMainWindowsMultiCardButtonOpensTheSheetOnItsQueue)
{
    tk::Toplevel top(host());
    KestrolaneMaster* master = tk::open_window<KestrolaneMaster>(top, "https://127.0.0.1:1/none");
    ASSERT_NE(master, nullptr);
    imaging::Image front = rounded_front(), back = back_side();
    // The same pair is added twice and counts as two entries, which the counter shows as 2/5
    // further down.
    master->add_to_print_queue(&front, &back);
    master->add_to_print_queue(&front, &back);
    press(top, "🖨️ OPEN MULTI-CARD");
    pump();
    // The main window opens the sheet itself and hands out no pointer, so the sheet is looked up
    // among the window's children by class and title. It stays empty if there is no match, and the
    // assertion after the loop stops the test.
    tk::Widget sheet;
    for (const tk::Widget& child : top.children())
        if (child.widget_class() == "Toplevel" && child.as<tk::Toplevel>().title() == "Kestrolane - Multi-Card Quick Print")
            sheet = child;
    ASSERT_FALSE(sheet.empty());
    EXPECT_FALSE(find_by_text(top, "🗂️ PRINT QUEUE: 2/5").empty());
    press(sheet, "Close Multi Print");
    pump();
    EXPECT_FALSE(sheet.exists());
    // The queue and the counter are checked separately: the first shows that the sheet emptied the
    // main window's own queue, the second that the window redrew afterwards.
    EXPECT_TRUE(master->shared_print_queue().empty());
    EXPECT_FALSE(find_by_text(top, "🗂️ PRINT QUEUE: 0/5").empty());
    EXPECT_TRUE(dialogs().calls().empty());
}

// One sheet stays open through all five presses while the setting changes underneath it, so the
// printer has to be looked up again at each press.
TEST_F(A4Sheet, PrinterPreferencesWithoutAPrinterOrForAPdfPrinterOnlySaySo)
{
    A4PrintPreviewStudio* sheet = open_single(pairs({ true }));
    const tk::Toplevel& win = sheet->window();
    // No printer: a missing file, an absent key, blanks only.
    press(win, "⚙️ Set Print Quality");
    config.write("{}");
    press(win, "⚙️ Set Print Quality");
    config.set_printer(" \t ");
    press(win, "⚙️ Set Print Quality");
    // A PDF printer in any letter case.
    config.set_printer("Microsoft Print to PDF");
    press(win, "⚙️ Set Print Quality");
    config.set_printer("kl-pdf");
    press(win, "⚙️ Set Print Quality");
    // Asserted before the loops, which index the calls: 0 to 2 are the presses without a printer,
    // 3 and 4 those with a PDF printer.
    ASSERT_EQ(dialogs().calls().size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialogs().calls()[i].kind, DialogCall::Kind::Error);
        EXPECT_EQ(dialogs().calls()[i].title, "Setup Required");
        EXPECT_EQ(dialogs().calls()[i].text, "Please go to '⚙️ Printer Settings' on the Dashboard and select a printer first.");
        EXPECT_EQ(dialogs().calls()[i].parent, win.path());
    }
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(dialogs().calls()[i].kind, DialogCall::Kind::Info);
        EXPECT_EQ(dialogs().calls()[i].title, "PDF Mode");
        // The text names Microsoft Print to PDF even for "kl-pdf", because the message is fixed.
        EXPECT_EQ(dialogs().calls()[i].text, "You have selected 'Microsoft Print to PDF'. There are no quality settings for PDF.");
    }
    EXPECT_TRUE(win.exists());
}

TEST_F(A4Sheet, APageThatCannotBeComposedIsReportedAndTheSheetStays)
{
    PrintQueue cards = pairs({ true });
    // The front is intact and the back is empty, so one missing side is enough to stop the page.
    cards[0].back = imaging::Image();
    // With a printer set, the press gets as far as composing the page; the dialog is then about
    // the page and not about the setup.
    config.set_printer("kl-file");
    ::testing::internal::CaptureStdout();
    A4PrintPreviewStudio* sheet = open_single(std::move(cards));
    ::testing::internal::GetCapturedStdout();
    press(sheet->window(), "🖨️ PRINT NOW");
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].title, "Error");
    EXPECT_EQ(dialogs().calls()[0].text.rfind("Could not prepare the page for printing:\nCard 1: ", 0), 0u) << dialogs().calls()[0].text;
    // Looked up again by its label, so the check covers the text as well as the state: after the
    // failure the button can be pressed once more.
    tk::Widget button = find_by_text(sheet->window(), "🖨️ PRINT NOW");
    ASSERT_FALSE(button.empty());
    EXPECT_EQ(button.cget("-state"), "normal");
}
