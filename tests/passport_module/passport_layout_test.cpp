// The passport sheet's arithmetic without a window: layouts by their text, custom sizes, where the
// photos land, the preview's size and the quarter turn for the printable area.
#include "passport_module/passport_layout.hpp"
#include "util/decimal_text.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrolane;

namespace {

imaging::Size framed(const PassportLayout& layout) { return { layout.photo.width + 4, layout.photo.height + 4 }; }

PassportLayout custom(const char* paper, const char* w, const char* h)
{
    auto layout = passport_layout(PASSPORT_LAYOUTS[4], paper, w, h);
    EXPECT_TRUE(layout.ok()) << paper << " " << w << " x " << h;
    return layout.ok() ? *layout : PassportLayout {};
}

} // namespace

TEST(PassportLayout, FixedLayoutsPlaceTheirPhotosAsTheirTablesSay)
{
    struct Case {
        const char* text;
        imaging::Size paper;
        int count;
        SheetPoint first, step; // corner of (0, 0) and the distance to the next column / row
    };
    const Case cases[] = {
        { PASSPORT_LAYOUTS[0], { 1200, 1800 }, 6, { 122, 48 }, { 539, 583 } },
        { PASSPORT_INITIAL_LAYOUT, { 1200, 1800 }, 6, { 122, 48 }, { 539, 583 } },
        { PASSPORT_LAYOUTS[1], { 1800, 1200 }, 8, { 26, 43 }, { 443, 578 } },
        { PASSPORT_LAYOUTS[2], { 1800, 1200 }, 10, { 7, 126 }, { 358, 477 } },
        { PASSPORT_LAYOUTS[3], { 2480, 3508 }, 30, { 65, 42 }, { 482, 577 } },
    };
    for (const Case& c : cases) {
        auto layout = passport_layout(c.text, "4x6 Portrait", "1", "1");
        ASSERT_TRUE(layout.ok()) << c.text;
        EXPECT_EQ(layout->paper, c.paper) << c.text;
        std::vector<SheetPoint> at = photo_positions(*layout, framed(*layout));
        ASSERT_EQ(static_cast<int>(at.size()), c.count) << c.text;
        EXPECT_EQ(at.front(), c.first) << c.text;
        EXPECT_EQ(at[1].x - at[0].x, c.step.x) << c.text;
        EXPECT_EQ(at[layout->cols].y - at[0].y, c.step.y) << c.text;
        // Row by row, and every photo whole on the paper.
        EXPECT_EQ(at[layout->cols].x, at[0].x) << c.text;
        for (const SheetPoint& p : at)
            EXPECT_TRUE(p.x + framed(*layout).width <= c.paper.width && p.y + framed(*layout).height <= c.paper.height) << c.text;
    }
}

TEST(PassportLayout, TheMiniBlockIsCentredWithItsSmallGaps)
{
    auto layout = passport_layout(PASSPORT_LAYOUTS[2], "", "", "");
    ASSERT_TRUE(layout.ok());
    EXPECT_EQ(framed(*layout), (imaging::Size { 354, 471 }));
    std::vector<SheetPoint> at = photo_positions(*layout, framed(*layout));
    ASSERT_EQ(at.size(), 10u);
    EXPECT_EQ(1800 - (at[4].x + 354), 7) << "white at the right as at the left";
    EXPECT_EQ(1200 - (at[9].y + 471), 126) << "white at the bottom as at the top";
    EXPECT_EQ(at[1].x - (at[0].x + 354), 4);
    EXPECT_EQ(at[5].y - (at[0].y + 471), 6);
}

TEST(PassportLayout, AMiniBlockLargerThanThePaperStartsAtItsCorner)
{
    auto layout = passport_layout(PASSPORT_LAYOUTS[2], "", "", "");
    ASSERT_TRUE(layout.ok());
    // 5 x 400 + 4 x 4 = 2016 across 1800, and 2 x 700 + 6 = 1406 down 1200: no fit test, placed whole from (0, 0).
    std::vector<SheetPoint> at = photo_positions(*layout, { 400, 700 });
    ASSERT_EQ(at.size(), 10u);
    EXPECT_EQ(at[0], (SheetPoint { 0, 0 }));
    EXPECT_EQ(at[4], (SheetPoint { 1616, 0 }));
    EXPECT_EQ(at[9], (SheetPoint { 1616, 706 }));
}

TEST(PassportLayout, DecimalsTakeDigitsAPointAndAWholeExponentOnly)
{
    struct Case {
        std::string_view text;
        std::optional<double> value;
    };
    const Case cases[] = {
        { "3e1", 30.0 },
        { "2.5E-1", 0.25 },
        { "+4E+0", 4.0 },
        { "0.3e1", 3.0 },
        { "12e05", 1.2e6 },
        { " 7 ", 7.0 },
        { "\t7.5\n", 7.5 },
        { "1e", std::nullopt },
        { "1e+", std::nullopt },
        { "1E-", std::nullopt },
        { "e5", std::nullopt },
        { ".", std::nullopt },
        { "3x5", std::nullopt },
        { "1e-999", 0.0 },
        // Only the text given counts, not what follows it in memory.
        { std::string_view("2e5", 1), 2.0 },
        { std::string_view("2.5e-1", 3), 2.5 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(util::parse_decimal(c.text, util::NonFinite::Refuse), c.value) << "\"" << c.text << "\"";
}

TEST(PassportLayout, ThePortraitSheetLeavesEqualWhiteAcrossAnd51AtTheBottom)
{
    auto layout = passport_layout(PASSPORT_LAYOUTS[0], "", "", "");
    std::vector<SheetPoint> at = photo_positions(*layout, framed(*layout));
    EXPECT_EQ(at[0].x, 122);
    EXPECT_EQ(at[1].x - (at[0].x + 417), 122);
    EXPECT_EQ(1200 - (at[1].x + 417), 122);
    EXPECT_EQ(1800 - (at[5].y + 535), 51);
}

TEST(PassportLayout, TheDefaultCustomSizeOnEachPaperIsTheMatchingFixedLayout)
{
    struct Case {
        const char* paper;
        const char* fixed;
    };
    for (const Case& c : { Case { "A4 Portrait", PASSPORT_LAYOUTS[3] }, Case { "4x6 Portrait", PASSPORT_LAYOUTS[0] }, Case { "4x6 Landscape", PASSPORT_LAYOUTS[1] } }) {
        PassportLayout mine = custom(c.paper, "3.5", "4.5");
        auto fixed = passport_layout(c.fixed, "", "", "");
        EXPECT_EQ(mine.photo, fixed->photo) << c.paper;
        EXPECT_EQ(photo_positions(mine, framed(mine)), photo_positions(*fixed, framed(*fixed))) << c.paper;
    }
}

TEST(PassportLayout, CustomSizesCountTheirGridFromTheNominalSize)
{
    struct Case {
        const char* paper;
        const char* w;
        const char* h;
        imaging::Size photo;
        int cols, rows, placed;
        SheetPoint first;
    };
    const Case cases[] = {
        // 3 x 4 cm across 4x6: 8 photos with even gaps, not the mini layout's 10.
        { "4x6 Landscape", "3", "4", { 354, 472 }, 4, 2, 8, { 73, 82 } },
        // Too wide for one column by the count, yet the single column still fits.
        { "4x6 Portrait", "10", "4.5", { 1181, 531 }, 1, 3, 3, { 10, 48 } },
        // Wider than the paper: nothing is placed.
        { "4x6 Portrait", "25", "4.5", { 2952, 531 }, 1, 3, 0, {} },
        // Blanks, a sign and an exponent are usual notation.
        { "A4 Portrait", " +3.5e0 ", "4.5\t", { 413, 531 }, 5, 6, 30, { 65, 42 } },
        { "4x6 Landscape", "0.3e1", "40E-1", { 354, 472 }, 4, 2, 8, { 73, 82 } },
        // Anything unreadable in either entry sends both back to 3.5 x 4.5 cm.
        { "A4 Portrait", "abc", "6", { 413, 531 }, 5, 6, 30, { 65, 42 } },
        { "A4 Portrait", "", "6", { 413, 531 }, 5, 6, 30, { 65, 42 } },
        { "A4 Portrait", "3,5", "4.5", { 413, 531 }, 5, 6, 30, { 65, 42 } },
        { "A4 Portrait", "inf", "4.5", { 413, 531 }, 5, 6, 30, { 65, 42 } },
        { "A4 Portrait", "1e999", "4.5", { 413, 531 }, 5, 6, 30, { 65, 42 } },
        // Far beyond any paper: counted without overflow and placed nowhere.
        { "A4 Portrait", "1e300", "4.5", { 1000000, 531 }, 1, 6, 0, {} },
    };
    for (const Case& c : cases) {
        PassportLayout layout = custom(c.paper, c.w, c.h);
        std::string name = std::string(c.paper) + " " + c.w + " x " + c.h;
        EXPECT_EQ(layout.photo, c.photo) << name;
        EXPECT_EQ(layout.cols, c.cols) << name;
        EXPECT_EQ(layout.rows, c.rows) << name;
        std::vector<SheetPoint> at = photo_positions(layout, framed(layout));
        ASSERT_EQ(static_cast<int>(at.size()), c.placed) << name;
        if (!at.empty()) {
            EXPECT_EQ(at.front(), c.first) << name;
        }
    }
}

TEST(PassportLayout, ACustomSizeOfNoPixelsFails)
{
    for (const char* w : { "0", "-3.5", "0.008" })
        EXPECT_FALSE(passport_layout(PASSPORT_LAYOUTS[4], "A4 Portrait", w, "4.5").ok()) << w;
}

TEST(PassportLayout, CentimetresBecomeWholePixelsAt300Dpi)
{
    EXPECT_EQ(cm_to_px(3.5), 413);
    EXPECT_EQ(cm_to_px(4.5), 531);
    EXPECT_EQ(cm_to_px(3), 354);
    EXPECT_EQ(cm_to_px(4), 472);
    EXPECT_EQ(custom_paper_size("something else"), PAPER_A4_PORTRAIT);
}

TEST(PassportLayout, ThePreviewFitsTheCanvasLess10AndIsNeverEnlarged)
{
    struct Case {
        imaging::Size sheet, canvas;
        std::optional<imaging::Size> preview;
    };
    const Case cases[] = {
        { { 1200, 1800 }, { 700, 600 }, imaging::Size { 393, 590 } },
        { { 1200, 1800 }, { 1, 1 }, imaging::Size { 327, 490 } }, // not laid out yet: 500 x 500
        { { 1200, 1800 }, { 1300, 2000 }, imaging::Size { 1200, 1800 } },
        { { 1800, 1200 }, { 500, 9 }, imaging::Size { 490, 327 } },
        { { 1200, 1800 }, { 10, 600 }, std::nullopt },
        // A box of one pixel across still takes a preview: 1 x 1.5 comes nearest the sheet's 2 : 3 as 1 x 2;
        // 1.5 x 1 is as near 3 : 2 as 1 x 1 as 2 x 1, and takes the smaller.
        { { 1200, 1800 }, { 11, 600 }, imaging::Size { 1, 2 } },
        { { 1800, 1200 }, { 600, 11 }, imaging::Size { 1, 1 } },
        // A sheet one pixel thin is small enough to show as it is.
        { { 5, 1 }, { 700, 600 }, imaging::Size { 5, 1 } },
        { { 1, 5 }, { 700, 600 }, imaging::Size { 1, 5 } },
        { { 0, 5 }, { 700, 600 }, std::nullopt },
        { { 5, 0 }, { 700, 600 }, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(preview_size(c.sheet, c.canvas), c.preview) << c.canvas.width << "x" << c.canvas.height;
    EXPECT_EQ(laid_out_canvas({ 1, 1 }), (imaging::Size { 500, 500 }));
}

TEST(PassportLayout, APageIsTurnedOnlyAcrossOrientations)
{
    struct Case {
        imaging::Size area, page;
        bool turned;
    };
    const Case cases[] = {
        { { 2400, 3400 }, { 1800, 1200 }, true },  // portrait area, landscape sheet
        { { 3400, 2400 }, { 1200, 1800 }, true },  // landscape area, portrait sheet
        { { 2400, 3400 }, { 1200, 1800 }, false }, // both portrait
        { { 3000, 3000 }, { 1800, 1200 }, false }, // square area
        { { 2400, 3400 }, { 1500, 1500 }, false }, // square sheet
    };
    for (const Case& c : cases)
        EXPECT_EQ(needs_quarter_turn(c.area, c.page), c.turned) << c.area.width << "x" << c.area.height << " " << c.page.width << "x" << c.page.height;
}
