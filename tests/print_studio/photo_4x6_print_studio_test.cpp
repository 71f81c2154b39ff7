// The 4x6 photo sheet: its page and preview geometry, its window under Xvfb, the "Set Printer to
// 4x6" button and a print of the page to a queue of the test print server.
#include "tk_harness.hpp"

#include "print_fixtures.hpp"
#include "sheet_test_support.hpp"

#include "print_studio/photo_4x6_print_studio.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <cstring>

using namespace kestrolane;
using namespace print_fixtures;
using namespace testing_support;

namespace {

// The back is 700 x 1100, taller than wide, while a printed side is 2112 x 1312, so the tests also
// cover a side whose shape differs from the slot.
PrintQueue one_pair(Rgb front = { 20, 40, 120 }, Rgb back = { 240, 240, 240 })
{
    PrintQueue cards;
    cards.push_back({ card(front), card(back, false, 700, 1100) });
    return cards;
}

// The inclusive runs of non-white pixels along a row.
std::vector<std::pair<int, int>> row_runs(const imaging::Image& image, int y)
{
    // Each pair holds the first and last column of a run. A pixel directly after the last run
    // extends it, otherwise a new run starts: ink on 0-30 and 60-90 gives (0, 30) and (60, 90),
    // and a white row gives an empty list.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        if (at(image, x, y) == WHITE)
            continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back({ x, x });
    }
    return runs;
}

class Photo4x6Sheet : public TkTest {
protected:
    // The returned pointer is valid only until the sheet is closed, since the window's end
    // destroys the object.
    Photo4x6PrintStudio* open(PrintQueue cards = one_pair(), PrintHost print_host = print_studio_host())
    {
        auto* sheet = tk::open_window<Photo4x6PrintStudio>(host(), std::move(cards), "national_id", std::move(print_host));
        pump();
        return sheet;
    }
    sheet_support::TestConfig config;
};

} // namespace

TEST(Photo4x6Layout, PageAndPreviewGeometry)
{
    struct Case {
        int divisor, cw, ch, border, card_w, card_h, radius, x, front_y, back_y, mid_y;
    };
    // Divisor 1 is the printed page and 6 the preview. A side is its picture plus a border on both
    // edges: 2112 + 2 x 6 = 2124, and 352 + 2 x 2 = 356. Divided sizes drop the fraction (1312 / 6
    // gives 218, 1988 / 6 gives 331), but the preview border is 2 where 6 / 6 would give 1. The
    // left edge centres the picture without its border: (2400 - 2112) / 2 = 144 and (400 - 352) /
    // 2 = 24.
    for (const Case& c : { Case { 1, 2112, 1312, 6, 2124, 1324, 84, 144, 300, 1988, 1800 }, Case { 6, 352, 218, 2, 356, 222, 14, 24, 50, 331, 300 } }) {
        Photo4x6Layout l = photo_4x6_layout(c.divisor);
        EXPECT_EQ(std::make_tuple(l.cw, l.ch, l.border_px, l.card_w, l.card_h, l.radius), std::make_tuple(c.cw, c.ch, c.border, c.card_w, c.card_h, c.radius))
            << c.divisor;
        EXPECT_EQ(std::make_tuple(l.start_x, l.front_y, l.back_y, l.mid_y), std::make_tuple(c.x, c.front_y, c.back_y, c.mid_y)) << c.divisor;
    }
}

TEST(Photo4x6Layout, ThePageHoldsTheFirstPairRoundedAboveAndBelowTheCutLine)
{
    PrintQueue cards = one_pair();
    auto page = compose_4x6_page(cards);
    ASSERT_TRUE(page.ok()) << page.message();
    ASSERT_EQ(page->width(), 2400);
    ASSERT_EQ(page->height(), 3600);

    // The front covers columns 144-2267 and rows 300-1623, the back rows 1988-3311, each with 3 px
    // of white, a 6-px outline and then the picture; their corners are cut away to white.
    for (int top : { 300, 1988 }) {
        // Rows 3 to 8 of a side are the six outline rows, so the checks take the last white row
        // and both ends of the outline.
        EXPECT_EQ(at(*page, 1200, top + 2), WHITE) << top;
        EXPECT_EQ(at(*page, 1200, top + 3), BLACK) << top;
        EXPECT_EQ(at(*page, 1200, top + 8), BLACK) << top;
        EXPECT_EQ(at(*page, 144, top), WHITE) << top;
        // 662 is half of the side's 1324 rows, far from the rounded corners, so the straight left
        // and right edges are measured here.
        EXPECT_EQ(at(*page, 144 + 3, top + 662), BLACK) << top;
        EXPECT_EQ(at(*page, 2267 - 3, top + 662), BLACK) << top;
        EXPECT_EQ(at(*page, 2268, top + 662), WHITE) << top;
        EXPECT_EQ(at(*page, 1200, top + 1323 - 3), BLACK) << top;
    }
    // Rows 900 and 2600 lie well inside the front and the back; the tolerance of 4 leaves room for
    // small colour shifts from scaling.
    EXPECT_TRUE(near(at(*page, 1200, 900), { 20, 40, 120 }, 4));
    EXPECT_TRUE(near(at(*page, 1200, 2600), { 240, 240, 240 }, 4));
    // The first rows below each side: 300 + 1324 = 1624 and 1988 + 1324 = 3312.
    EXPECT_EQ(at(*page, 1200, 1624), WHITE);
    EXPECT_EQ(at(*page, 1200, 3312), WHITE);
    // The cut line: 40 dashes of 30 px every 60 px on rows 1799-1801, none after x 2370.
    for (int y : { 1799, 1800, 1801 }) {
        auto dashes = row_runs(*page, y);
        // This must be an ASSERT, because front() and back() below are undefined on an empty list.
        ASSERT_EQ(dashes.size(), 40u) << y;
        EXPECT_EQ(dashes.front(), std::make_pair(0, 30));
        // The fortieth dash starts at 39 x 60 = 2340. Run ends are inclusive, so its last inked
        // column is 2370.
        EXPECT_EQ(dashes.back(), std::make_pair(2340, 2370));
        EXPECT_EQ(at(*page, 5, y), CUT_GREY);
    }
    // The rows directly above and below are blank, which fixes the line's thickness at three rows
    // around the middle, 1800.
    EXPECT_TRUE(row_runs(*page, 1798).empty() && row_runs(*page, 1802).empty());

    // Further pairs change nothing, nor does making the page again; the cards stay as they were.
    PrintQueue three = one_pair();
    three.push_back({ card({ 255, 0, 0 }), card({ 0, 255, 0 }) });
    three.push_back({ card({ 255, 0, 0 }), card({ 0, 255, 0 }) });
    auto again = compose_4x6_page(three);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(std::memcmp(page->data(), again->data(), page->byte_size()), 0);
    // The front's corner pixel would have changed if the rounding or the outline had been drawn on
    // the queued card instead of on a copy.
    EXPECT_EQ(at(cards[0].front, 0, 0), (Rgb { 20, 40, 120 }));
    EXPECT_FALSE(compose_4x6_page({}).ok()) << "no pair, no page";
}

TEST_F(Photo4x6Sheet, WindowControlsAndPreview)
{
    Photo4x6PrintStudio* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // By value: closing the sheet destroys the object that holds its window.
    tk::Toplevel win = sheet->window();
    EXPECT_EQ(win.title(), "Kestrolane - 4x6 Photo Paper Print");
    // The offsets are half of what the window leaves free: (1366 - 650) / 2 = 358 and (768 - 750)
    // / 2 = 9.
    EXPECT_EQ(win.geometry(), "650x750+358+9") << "centred on the 1366 x 768 test screen";
    EXPECT_EQ(tk::grab_current(), win);
    // The widgets are listed level by level, parents before children, so a change in their order
    // or packing shows up as a different line.
    EXPECT_EQ(sheet_support::sheet_layout(win),
        (std::vector<std::string> {
            "window bg #0f172a",
            "Frame #1e293b width 250 padx 0 pady 0 propagate 0 | left fill y expand 0 padx 0 pady 0",
            "Frame #0f172a width 0 padx 0 pady 0 propagate 1 | right fill both expand 1 padx 0 pady 0",
            "Label \"🖼️ 4x6 Print\" 16 bold #1e293b/#38bdf8 | top fill none expand 0 padx 0 pady 20 5",
            "Label \"✨ High-Glossy Mode\" 9 bold #1e293b/#facc15 | top fill none expand 0 padx 0 pady 0 30",
            "Button \"🖨️ PRINT NOW\" 12 bold #10b981/white pady 12 flat hand2 | top fill x expand 0 padx 15 pady 20 10",
            "Button \"⚙️ Set Printer to 4x6\" 10 bold #3b82f6/white pady 8 flat hand2 | top fill x expand 0 padx 15 pady 0 20",
            "Button \"Close\" 9 bold #be123c/white pady 8 flat hand2 | bottom fill x expand 0 padx 15 pady 20",
            "Frame black width 0 padx 2 pady 2 propagate 1 | top fill none expand 1 padx 0 pady 0",
            "Canvas white highlight 0 | top fill both expand 1 padx 0 pady 0",
        }));
    // The canvas is the 2400 x 3600 page divided by 6, so its items use the layout of divisor 6.
    EXPECT_EQ(sheet->canvas().cget("-width"), "400");
    EXPECT_EQ(sheet->canvas().cget("-height"), "600");

    std::vector<CanvasItem> items = canvas_items(sheet->canvas());
    // The items are indexed below in drawing order: front, back, cut line.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].type, "image");
    EXPECT_EQ(items[0].coords, (std::vector<double> { 24, 50 }));
    EXPECT_EQ(items[1].coords, (std::vector<double> { 24, 331 }));
    // The front above the line, the back below it, each in its own colour at the middle.
    const Rgb colours[] = { { 20, 40, 120 }, { 240, 240, 240 } };
    for (int i : { 0, 1 }) {
        EXPECT_EQ(tk::call_text({ "image", "width", items[i].image }), "356");
        EXPECT_EQ(tk::call_text({ "image", "height", items[i].image }), "222");
        imaging::Image shown = photo_pixels(items[i].image);
        ASSERT_FALSE(shown.empty());
        // (178, 111) is the middle of the 356 x 222 preview side.
        EXPECT_TRUE(near(at(shown, 178, 111), colours[i], 4)) << i;
    }
    // At page size a side is the card's 2112 x 1312 with its 6-px margin, as on the page.
    auto full = sheet->apply_formatting(card({ 20, 40, 120 }, false, 500, 300), true);
    ASSERT_TRUE(full.ok()) << full.message();
    EXPECT_EQ(std::make_pair(full->width(), full->height()), std::make_pair(2124, 1324));
    EXPECT_EQ(items[2].type, "line");
    EXPECT_EQ(items[2].coords, (std::vector<double> { 0, 300, 400, 300 }));
    // #999999 is 153 in each channel, the same grey as CUT_GREY on the printed page.
    EXPECT_EQ(items[2].fill, "#999999");
    EXPECT_EQ(sheet->canvas().itemcget(items[2].id, "-dash"), "4 4");
    EXPECT_FALSE(save_screenshot(win, "photo_4x6_sheet").empty());

    press(win, "Close");
    pump();
    EXPECT_FALSE(win.exists());
}

TEST_F(Photo4x6Sheet, AnEmptyListLeavesTheSheetBlank)
{
    Photo4x6PrintStudio* sheet = open({});
    ASSERT_NE(sheet, nullptr);
    // Without a pair not even the cut line is drawn, yet the window still opens.
    EXPECT_TRUE(canvas_items(sheet->canvas()).empty());
}

TEST_F(Photo4x6Sheet, SetPrinterTo4x6WithoutAPrinterAsksForOne)
{
    Photo4x6PrintStudio* sheet = open();
    // A reference is enough here, because the sheet stays open to the end of the test.
    const tk::Toplevel& win = sheet->window();
    press(win, "⚙️ Set Printer to 4x6");
    // A printer name made only of spaces must count as no printer, so the second press gives the
    // same error as the first.
    config.set_printer("   ");
    press(win, "⚙️ Set Printer to 4x6");
    ASSERT_EQ(dialogs().calls().size(), 2u);
    for (const DialogCall& call : dialogs().calls()) {
        EXPECT_EQ(call.kind, DialogCall::Kind::Error);
        EXPECT_EQ(call.title, "Setup Required");
        EXPECT_EQ(call.text, "Please go to '⚙️ Printer Settings' and select a printer first.");
        EXPECT_EQ(call.parent, win.path());
    }
    EXPECT_TRUE(win.exists());
}
