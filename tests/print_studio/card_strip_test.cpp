// The card strip, its two corner looks, the dashed lines, and the A4 page and preview layouts,
// checked pixel by pixel on images the tests make.
#include "print_fixtures.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/card_look.hpp"
#include "print_studio/card_strip.hpp"

#include "imaging/draw.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pdf_writer.hpp"
#include "imaging/pixel_maps.hpp"
#include "util/worker_pool.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <utility>

using namespace kestrolane;
using namespace print_fixtures;

namespace {

using Runs = std::vector<std::pair<int, int>>;

// The inclusive runs of non-white pixels along one column (or row).
Runs runs_along(const imaging::Image& image, int fixed, bool column)
{
    Runs runs;
    int length = column ? image.height() : image.width();
    for (int t = 0; t < length; ++t) {
        bool ink = !near(at(image, column ? fixed : t, column ? t : fixed), WHITE, 0);
        if (ink && (runs.empty() || runs.back().second != t - 1))
            runs.push_back({ t, t });
        else if (ink)
            runs.back().second = t;
    }
    return runs;
}

imaging::Image with_test_pixel(Rgb colour, imaging::Mode mode = imaging::Mode::RGB)
{
    imaging::Image image = imaging::new_image(40, 40, mode, imaging::kWhite);
    std::uint8_t* p = image.pixel(20, 20); // (w / 2, h − 20)
    for (int c = 0; c < std::min(3, image.channels()); ++c)
        p[c] = static_cast<std::uint8_t>(colour[c]);
    return image;
}

// A card side of noise with a blue band (a rounded card) or without: a row resampled from the wrong
// source rows shows.
imaging::Image noisy_card(std::uint32_t seed, bool blue_band, int width = CARD_W, int height = CARD_H, imaging::Mode mode = imaging::Mode::RGB)
{
    imaging::Image image = card({ 200, 200, 200 }, blue_band, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            std::uint8_t* p = image.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(std::clamp(p[c] + static_cast<int>((seed >> (8 * c)) & 31) - 16, 0, 255));
        }
    return mode == imaging::Mode::RGB ? std::move(image) : imaging::convert(image, mode);
}

// Five pairs of every kind a page meets: rounded and square fronts enlarged by our own code, a grey
// front and a side larger than the card, which the library resamples.
PrintQueue mixed_pairs()
{
    PrintQueue cards;
    cards.push_back({ noisy_card(1, true), noisy_card(2, false) });
    cards.push_back({ noisy_card(3, false), noisy_card(4, false) });
    cards.push_back({ noisy_card(5, false, CARD_W, CARD_H, imaging::Mode::L), noisy_card(6, false) });
    cards.push_back({ noisy_card(7, true, 2300, 1400), noisy_card(8, false, 2300, 1400) });
    cards.push_back({ noisy_card(9, true, 500, 300), noisy_card(10, false) });
    return cards;
}

// The page as resize_into and the looks draw it, a whole side at a time, strips from (220, 8), for
// the composition to be held against.
imaging::Image reference_page(const PrintQueue& cards)
{
    imaging::Image page = imaging::new_image(A4_W_PX, A4_H_PX, imaging::Mode::RGB, imaging::kWhite);
    StripGeometry g = strip_geometry(1);
    std::size_t n = std::min<std::size_t>(cards.size(), 5);
    for (std::size_t i = 0; i < n; ++i) {
        int x = 220, y = 8 + static_cast<int>(i) * g.strip_h;
        imaging::Box front { x + g.pad + g.border_px, y + g.pad + g.border_px, x + g.pad + g.border_px + g.cw, y + g.pad + g.border_px + g.ch };
        imaging::Box back { front.left + g.back_x - g.pad, front.top, front.right + g.back_x - g.pad, front.bottom };
        EXPECT_TRUE(imaging::resize_into(cards[i].front, page, front));
        EXPECT_TRUE(imaging::resize_into(cards[i].back, page, back));
        const std::uint8_t* test = page.pixel(front.left + g.cw / 2, front.bottom - 20);
        bool blue = test[2] > test[0] + 30 && test[2] > test[1] + 10;
        auto look = blue ? draw_card_curve : draw_card_frame;
        look(page, front, g.border_px);
        look(page, back, g.border_px);
        draw_dashed_line(page, x + g.center_x, y + g.pad, x + g.center_x, y + g.pad + g.framed_h, g.dash_len, { 0xbb, 0xbb, 0xbb, 255 }, g.line_width);
    }
    for (const CutLine& line : a4_cut_lines(1, std::vector<int>(n, g.strip_h), A4_H_PX - 2))
        draw_dashed_line(page, line.x1, line.y1, line.x2, line.y2, 30, { 0x99, 0x99, 0x99, 255 }, 3);
    return page;
}

} // namespace

TEST(CardStrip, SizesAtPrintResolutionAndEveryPreviewScale)
{
    struct Case {
        double s;
        int cw, ch, border, pad, gap, framed_w, framed_h, strip_w, strip_h, back_x, center_x, radius, dash, line;
    };
    const Case cases[] = {
        { 1, 2112, 1312, 6, 40, 50, 2124, 1324, 4378, 1404, 2214, 2189, 84, 30, 3 },
        { 14, 150, 93, 2, 2, 3, 154, 97, 315, 101, 159, 157, 6, 2, 1 },
        { 13.5, 156, 97, 2, 2, 3, 160, 101, 327, 105, 165, 163, 6, 2, 1 },
        { 12.5, 168, 104, 2, 3, 4, 172, 108, 354, 114, 179, 177, 6, 2, 1 },
        { 11.5, 183, 114, 2, 3, 4, 187, 118, 384, 124, 194, 192, 7, 2, 1 },
    };
    for (const Case& c : cases) {
        StripGeometry g = strip_geometry(c.s);
        EXPECT_EQ(std::make_pair(g.cw, g.ch), std::make_pair(c.cw, c.ch)) << c.s;
        EXPECT_EQ(g.border_px, c.border) << c.s;
        EXPECT_EQ(g.pad, c.pad) << c.s;
        EXPECT_EQ(g.gap, c.gap) << c.s;
        EXPECT_EQ(std::make_pair(g.framed_w, g.framed_h), std::make_pair(c.framed_w, c.framed_h)) << c.s;
        EXPECT_EQ(std::make_pair(g.strip_w, g.strip_h), std::make_pair(c.strip_w, c.strip_h)) << c.s;
        EXPECT_EQ(g.back_x, c.back_x) << c.s;
        EXPECT_EQ(g.center_x, c.center_x) << c.s;
        EXPECT_EQ(g.radius, c.radius) << c.s;
        EXPECT_EQ(g.dash_len, c.dash) << c.s;
        EXPECT_EQ(g.line_width, c.line) << c.s;
    }
    // The strips really come out at those sizes, whatever the sides' own sizes.
    for (double s : { 1.0, 14.0, 11.5 }) {
        auto strip = create_card_strip(card({ 90, 90, 90 }, false, 300, 900), card({ 10, 10, 10 }, false, 1500, 200), s, SheetMode::Multi, "");
        ASSERT_TRUE(strip.ok()) << strip.message();
        EXPECT_EQ(strip->width(), strip_geometry(s).strip_w) << s;
        EXPECT_EQ(strip->height(), strip_geometry(s).strip_h) << s;
    }
}

TEST(CardShape, ColourTestAtItsPixelAndTheCardTypeFallback)
{
    struct Colour {
        Rgb pixel;
        bool curve;
    };
    const Colour colours[] = {
        { { 40, 60, 200 }, true },
        { { 100, 150, 160 }, false }, // 160 is not above 150 + 10
        { { 100, 50, 130 }, false },  // blue exactly 30 above red
        { { 100, 50, 131 }, true },
        { { 50, 120, 130 }, false },  // blue exactly 10 above green
    };
    for (const Colour& c : colours) {
        for (SheetMode mode : { SheetMode::Single, SheetMode::Multi })
            EXPECT_EQ(detect_card_shape(with_test_pixel(c.pixel), mode, "national_id") == CornerLook::Curve, c.curve)
                << c.pixel[0] << "," << c.pixel[1] << "," << c.pixel[2];
    }
    // Only that pixel counts: blue one row lower is not seen.
    imaging::Image lower = imaging::new_image(40, 40, imaging::Mode::RGB, imaging::kWhite);
    imaging::paste(lower, imaging::new_image(40, 19, imaging::Mode::RGB, { 0, 0, 255, 255 }), 0, 21);
    EXPECT_EQ(detect_card_shape(lower, SheetMode::Multi, ""), CornerLook::Rectangle);

    imaging::Image plain = with_test_pixel({ 100, 150, 160 });
    for (const char* type : { "smartcard", "MahaID", "AYUSHMAN", "eshram" }) {
        EXPECT_EQ(detect_card_shape(plain, SheetMode::Single, type), CornerLook::Curve) << type;
        EXPECT_EQ(detect_card_shape(plain, SheetMode::Multi, type), CornerLook::Rectangle) << type;
    }
    for (const char* type : { "national_id", "child_id", "pancard", "voterid", "ayushmancard", "abha", "manual", "aadhaar", "" })
        EXPECT_EQ(detect_card_shape(plain, SheetMode::Single, type), CornerLook::Rectangle) << type;
}

TEST(CardShape, ImagesWithoutAReadableColourLeaveItToTheCardType)
{
    imaging::Image grey = with_test_pixel({ 0, 0, 0 }, imaging::Mode::L);
    imaging::Image short_blue = imaging::new_image(40, 12, imaging::Mode::RGB, { 0, 0, 255, 255 }); // h − 20 < 0
    for (const imaging::Image* image : { &grey, &short_blue }) {
        EXPECT_EQ(detect_card_shape(*image, SheetMode::Single, "national_id"), CornerLook::Rectangle);
        EXPECT_EQ(detect_card_shape(*image, SheetMode::Single, "smartcard"), CornerLook::Curve);
    }
    // 20 rows are the least that hold the test's pixel (row 0); one row fewer has none to read.
    EXPECT_EQ(detect_card_shape(imaging::new_image(40, 20, imaging::Mode::RGB, { 0, 0, 255, 255 }), SheetMode::Multi, ""), CornerLook::Curve);
    EXPECT_EQ(detect_card_shape(imaging::new_image(40, 19, imaging::Mode::RGB, { 0, 0, 255, 255 }), SheetMode::Multi, ""), CornerLook::Rectangle);
    EXPECT_EQ(detect_card_shape(imaging::Image(), SheetMode::Multi, ""), CornerLook::Rectangle);
    EXPECT_EQ(detect_card_shape(with_test_pixel({ 40, 60, 200 }, imaging::Mode::RGBA), SheetMode::Multi, ""), CornerLook::Curve);
}

TEST(CardLook, RoundedLookAtPageAndPreviewSize)
{
    struct Case {
        int cw, ch, border, radius, white, black;
    };
    // Page: 3 white pixels, then 6 of outline, then the picture. Preview: 1 white, 2 black.
    for (const Case& c : { Case { 2112, 1312, 6, 84, 3, 6 }, Case { 352, 218, 2, 14, 1, 2 } }) {
        imaging::Image side = apply_card_curve(card({ 200, 30, 30 }, false, c.cw, c.ch), c.border);
        int w = side.width(), h = side.height();
        ASSERT_EQ(w, c.cw + 2 * c.border);
        ASSERT_EQ(h, c.ch + 2 * c.border);
        EXPECT_EQ(card_curve_radius(w, h), c.radius);
        for (auto [x, y] : { std::pair { 0, 0 }, { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } })
            EXPECT_EQ(at(side, x, y), WHITE) << "corner " << x << "," << y;
        Runs top = runs_along(side, w / 2, true);
        ASSERT_FALSE(top.empty());
        EXPECT_EQ(top.front().first, c.white) << "the outline starts inside the white margin";
        EXPECT_EQ(at(side, w / 2, c.white + c.black - 1), BLACK);
        EXPECT_TRUE(near(at(side, w / 2, c.white + c.black), { 200, 30, 30 }, 4)) << "then the picture";
        EXPECT_EQ(at(side, c.white - 1, h / 2), WHITE);
        EXPECT_EQ(at(side, c.white, h / 2), BLACK);
        EXPECT_EQ(at(side, w - 1 - c.white, h / 2), BLACK);
        EXPECT_EQ(at(side, w - c.white, h / 2), WHITE);
    }
    // At page size the arc cuts the corner away: just outside the radius white, just inside black.
    imaging::Image side = apply_card_curve(card({ 200, 30, 30 }, false, 2112, 1312), 6);
    EXPECT_EQ(at(side, 24, 24), WHITE);
    EXPECT_EQ(at(side, 30, 30), BLACK);
}

TEST(CardLook, BothLooksStayWithinTheFrameAndTheCornersAreCutToTheirMask)
{
    // A red card on a grey target with room round it: the look may touch the card and the
    // border_px round it, nothing beyond. Outside the rounded mask (drawn here as the look
    // describes it) all is white; inside it the picture shows or the outline covers it.
    const Rgb RED { 200, 30, 30 }, GREY { 90, 90, 90 };
    struct Case {
        int cw, ch, border, radius;
    };
    for (const Case& c : { Case { 2112, 1312, 6, 84 }, Case { 352, 218, 2, 14 } }) {
        const int m = 10, w = c.cw + 2 * c.border, h = c.ch + 2 * c.border;
        imaging::Image mask = imaging::new_image(w, h, imaging::Mode::L, imaging::kBlack);
        imaging::draw_rounded_rectangle(mask, { 0, 0, w, h }, c.radius, { .fill = imaging::kWhite, .outline = std::nullopt, .width = 1 });
        for (bool rounded : { true, false }) {
            imaging::Image target = imaging::new_image(w + 2 * m, h + 2 * m, imaging::Mode::RGB, { 90, 90, 90, 255 });
            imaging::paste(target, card(RED, false, c.cw, c.ch), m + c.border, m + c.border);
            imaging::Box box { m + c.border, m + c.border, m + c.border + c.cw, m + c.border + c.ch };
            (rounded ? draw_card_curve : draw_card_frame)(target, box, c.border);
            std::vector<std::string> wrong;
            for (int y = 0; y < target.height() && wrong.size() < 5; ++y) {
                for (int x = 0; x < target.width() && wrong.size() < 5; ++x) {
                    int mx = x - m, my = y - m;
                    bool framed = mx >= 0 && mx < w && my >= 0 && my < h;
                    bool picture = mx >= c.border && mx < w - c.border && my >= c.border && my < h - c.border;
                    Rgb p = at(target, x, y);
                    bool ok;
                    if (!framed)
                        ok = p == GREY;
                    else if (!rounded)
                        ok = p == (picture ? RED : BLACK);
                    else if (*mask.pixel(mx, my) == 0)
                        ok = p == WHITE;
                    else
                        ok = p == BLACK || p == (picture ? RED : WHITE);
                    if (!ok)
                        wrong.push_back(std::to_string(mx) + "," + std::to_string(my));
                }
            }
            EXPECT_EQ(wrong, std::vector<std::string> {}) << (rounded ? "rounded " : "square ") << c.cw << " x " << c.ch;
        }
    }
}

TEST(CardStrip, FullResolutionStripsInBothLooks)
{
    // Sides of different sizes and proportions both become 2112 x 1312 before their look.
    imaging::Image odd_back = card({ 200, 230, 210 }, true, 400, 900); // would pass the test itself
    auto square = create_card_strip(square_front(), odd_back, 1, SheetMode::Multi, "aadhaar");
    auto rounded = create_card_strip(rounded_front(), odd_back, 1, SheetMode::Multi, "aadhaar");
    ASSERT_TRUE(square.ok()) << square.message();
    ASSERT_TRUE(rounded.ok()) << rounded.message();

    // Square: black frames over x 40-2163 and 2214-4337, y 40-1363; the back follows the front.
    for (int x : { 40, 45, 2158, 2163, 2214, 4337 })
        EXPECT_EQ(at(*square, x, 700), BLACK) << x;
    for (int x : { 39, 2164, 2213, 4338 })
        EXPECT_EQ(at(*square, x, 700), WHITE) << x;
    EXPECT_EQ(at(*square, 2214, 40), BLACK) << "square corner on the back too";
    EXPECT_EQ(at(*square, 1000, 39), WHITE);
    EXPECT_EQ(at(*square, 1000, 1363), BLACK);
    EXPECT_EQ(at(*square, 1000, 1364), WHITE);
    EXPECT_TRUE(near(at(*square, 1000, 700), { 240, 240, 240 }));

    // Rounded: 3 px of white, the 6-px outline, then the picture; corners cut away on both sides.
    for (int x : { 40, 2214 }) {
        EXPECT_EQ(at(*rounded, x, 40), WHITE) << x;
        EXPECT_EQ(at(*rounded, x + 2, 700), WHITE) << x;
        EXPECT_EQ(at(*rounded, x + 3, 700), BLACK) << x;
        EXPECT_EQ(at(*rounded, x + 8, 700), BLACK) << x;
    }
    EXPECT_TRUE(near(at(*rounded, 49, 700), { 235, 225, 200 }));

    // The guide line at x 2189: 23 dashes from y 40, every 60 px, the last cut to 1360-1364.
    Runs guide = runs_along(*rounded, 2189, true);
    ASSERT_EQ(guide.size(), 23u);
    EXPECT_EQ(guide.front(), std::make_pair(40, 70));
    EXPECT_EQ(guide.back(), std::make_pair(1360, 1364));
    EXPECT_EQ(at(*rounded, 2189, 50), GUIDE_GREY);
    EXPECT_EQ(runs_along(*rounded, 2191, true).size(), 0u) << "3 px wide: x 2188 to 2190";
}

TEST(CardStrip, ASideThatIsNoImageFailsTheStrip)
{
    auto strip = create_card_strip(square_front(), imaging::Image(), 14, SheetMode::Single, "aadhaar");
    EXPECT_FALSE(strip.ok());
}

TEST(DashedLine, DashesStartEveryTwoLengthsAndStopAtTheEnd)
{
    struct Case {
        int x1, y1, x2, y2;
        bool column;
        int fixed;
        Runs runs;
    };
    const Case cases[] = {
        { 0, 0, 45, 0, false, 0, { { 0, 30 } } },
        { 0, 0, 70, 0, false, 0, { { 0, 30 }, { 60, 70 } } },
        { 10, 0, 10, 100, true, 10, { { 0, 30 }, { 60, 90 } } },
        { 100, 5, 40, 5, false, 5, {} },
        { 0, 0, 50, 50, true, 25, {} },
        { 7, 7, 7, 7, false, 7, {} },
    };
    for (const Case& c : cases) {
        imaging::Image image = imaging::new_image(120, 110, imaging::Mode::RGB, imaging::kWhite);
        draw_dashed_line(image, c.x1, c.y1, c.x2, c.y2, 30, imaging::kBlack, 1);
        EXPECT_EQ(runs_along(image, c.fixed, c.column), c.runs) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        if (c.runs.empty()) {
            EXPECT_TRUE(std::all_of(image.data(), image.data() + image.byte_size(), [](std::uint8_t v) { return v == 255; }))
                << "nothing drawn anywhere";
        }
    }
}

TEST(A4Layout, WindowSizeAndPreviewScaleByModeAndScreenHeight)
{
    struct Case {
        SheetMode mode;
        int screen_h, width, height;
        double scale;
        int prev_w, prev_h;
    };
    const Case cases[] = {
        { SheetMode::Single, 400, 750, 520, 14, 354, 501 },
        { SheetMode::Single, 1440, 750, 520, 14, 354, 501 },
        { SheetMode::Multi, 768, 800, 600, 13.5, 367, 519 },
        { SheetMode::Multi, 769, 900, 650, 12.5, 396, 561 },
        { SheetMode::Multi, 900, 900, 650, 12.5, 396, 561 },
        { SheetMode::Multi, 901, 950, 700, 11.5, 431, 610 },
    };
    for (const Case& c : cases) {
        A4SheetSize size = a4_sheet_size(c.mode, c.screen_h);
        EXPECT_EQ(size.width, c.width) << c.screen_h;
        EXPECT_EQ(size.height, c.height) << c.screen_h;
        EXPECT_EQ(size.scale, c.scale) << c.screen_h;
        EXPECT_EQ(static_cast<int>(A4_W_PX / size.scale), c.prev_w) << c.screen_h;
        EXPECT_EQ(static_cast<int>(A4_H_PX / size.scale), c.prev_h) << c.screen_h;
    }
}

TEST(A4Layout, PageCutLinesForNoneToFivePairs)
{
    struct Case {
        int pairs;
        int bottom;      // where the vertical lines end and the last horizontal one lies
        int dashes;      // of each vertical line
        std::pair<int, int> last_dash;
    };
    // Five strips reach row 7028, past the page's 7016: their bottom line is kept on the page.
    const Case cases[] = {
        { 0, 8, 0, {} },
        { 1, 1412, 24, { 1388, 1412 } },
        { 2, 2816, 47, { 2768, 2798 } },
        { 3, 4220, 71, { 4208, 4220 } },
        { 4, 5624, 94, { 5588, 5618 } },
        { 5, 7014, 117, { 6968, 6998 } },
    };
    for (const Case& c : cases) {
        std::vector<CutLine> lines = a4_cut_lines(1, std::vector<int>(c.pairs, 1404), A4_H_PX - 2);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.pairs + 1 + 3)) << c.pairs;
        for (int k = 0; k <= c.pairs; ++k) {
            int y = std::min(8 + 1404 * k, 7014);
            EXPECT_EQ(lines[k], (CutLine { 220, y, 4590, y })) << c.pairs << " pairs, line " << k;
        }
        EXPECT_EQ(lines[c.pairs + 1], (CutLine { 220, 8, 220, c.bottom })) << c.pairs;
        EXPECT_EQ(lines[c.pairs + 2], (CutLine { 2405, 8, 2405, c.bottom })) << c.pairs;
        EXPECT_EQ(lines[c.pairs + 3], (CutLine { 4590, 8, 4590, c.bottom })) << c.pairs;

        imaging::Image column = imaging::new_image(1, A4_H_PX, imaging::Mode::RGB, imaging::kWhite);
        draw_dashed_line(column, 0, 8, 0, c.bottom, 30, imaging::kBlack, 1);
        Runs dashes = runs_along(column, 0, true);
        ASSERT_EQ(dashes.size(), static_cast<std::size_t>(c.dashes)) << c.pairs;
        if (c.dashes > 0) {
            EXPECT_EQ(dashes.back(), c.last_dash) << c.pairs;
        }
    }
    imaging::Image row = imaging::new_image(A4_W_PX, 1, imaging::Mode::RGB, imaging::kWhite);
    draw_dashed_line(row, 220, 0, 4590, 0, 30, imaging::kBlack, 1);
    Runs dashes = runs_along(row, 0, false);
    EXPECT_EQ(dashes.size(), 73u);
    EXPECT_EQ(dashes.back(), std::make_pair(4540, 4570));
}

TEST(A4Layout, PreviewCutLinesFollowTheStripsShown)
{
    // One strip at scale 14: lines at y 0 and 101 from x 15 to 327; verticals at 15, 171, 327.
    EXPECT_EQ(a4_cut_lines(14, { 101 }, 500), (std::vector<CutLine> { { 15, 0, 327, 0 }, { 15, 101, 327, 101 }, { 15, 0, 15, 101 },
                                                  { 171, 0, 171, 101 }, { 327, 0, 327, 101 } }));
    // None shown: one line at the top and vertical lines of no length.
    EXPECT_EQ(a4_cut_lines(11.5, {}, 609), (std::vector<CutLine> { { 19, 0, 399, 0 }, { 19, 0, 19, 0 }, { 209, 0, 209, 0 }, { 399, 0, 399, 0 } }));
    // Five strips at 13.5 end at 525, below the 519-pixel page area: the last line stays inside it.
    std::vector<CutLine> five = a4_cut_lines(13.5, std::vector<int>(5, 105), 518);
    EXPECT_EQ(five[4], (CutLine { 16, 420, 339, 420 }));
    EXPECT_EQ(five[5], (CutLine { 16, 518, 339, 518 }));
    EXPECT_EQ(five[7], (CutLine { 177, 0, 177, 518 }));
}

TEST(A4Page, OnePairAndAnEmptyList)
{
    PrintQueue cards;
    auto empty = compose_a4_page(cards, SheetMode::Multi, "");
    ASSERT_TRUE(empty.ok()) << empty.message();
    ASSERT_EQ(empty->width(), 4960);
    ASSERT_EQ(empty->height(), 7016);
    EXPECT_EQ(runs_along(*empty, 8, false).size(), 73u);
    EXPECT_EQ(at(*empty, 220, 8), CUT_GREY);
    EXPECT_EQ(at(*empty, 220, 100), WHITE) << "no vertical line";
    EXPECT_EQ(runs_along(*empty, 10, false).size(), 0u);

    cards.push_back({ square_front(), back_side() });
    auto page = compose_a4_page(cards, SheetMode::Multi, "");
    ASSERT_TRUE(page.ok()) << page.message();
    // The strip covers x 220-4597, y 8-1411: its front frame begins at x 260, y 48.
    EXPECT_EQ(at(*page, 260, 700), BLACK);
    EXPECT_EQ(at(*page, 259, 700), WHITE);
    EXPECT_EQ(at(*page, 1000, 48), BLACK);
    EXPECT_EQ(at(*page, 4337 + 220, 700), BLACK);
    // Cut lines 3 px wide along the strip's top (y 8) and bottom (y 1412).
    for (int y : { 7, 9, 1411, 1413 })
        EXPECT_EQ(at(*page, 250, y), CUT_GREY) << y;
    EXPECT_EQ(at(*page, 250, 1414), WHITE);
    // Verticals of 24 dashes down to 1412; the middle one 4 px left of the strip's own guide line.
    Runs middle = runs_along(*page, 2405, true);
    EXPECT_EQ(middle.back().second, 1413);
    EXPECT_EQ(at(*page, 2405, 1390), CUT_GREY);
    EXPECT_EQ(at(*page, 2405, 1380), WHITE);
    EXPECT_EQ(at(*page, 2409, 48), GUIDE_GREY);
    EXPECT_EQ(at(*page, 4590, 30), CUT_GREY);
    EXPECT_EQ(at(*page, 2405, 1500), WHITE) << "nothing below the last strip";
}

TEST(A4Page, FivePairsKeepTheirBottomCutLineAndFurtherPairsAreLeftOff)
{
    PrintQueue five, seven;
    for (int i = 0; i < 7; ++i) {
        auto pair = [&] { return CardPair { i % 2 ? square_front() : rounded_front(), back_side() }; };
        if (i < 5)
            five.push_back(pair());
        seven.push_back(pair());
    }
    auto page = compose_a4_page(five, SheetMode::Multi, "");
    ASSERT_TRUE(page.ok()) << page.message();
    // Strips at y 8, 1412, 2816, 4220 and 5624, alternately rounded and square.
    EXPECT_EQ(at(*page, 260, 1412 + 40), BLACK) << "second strip square";
    EXPECT_EQ(at(*page, 260, 2816 + 40), WHITE) << "third strip rounded";
    // The fifth card ends at row 6987 with the page's white below it ...
    EXPECT_EQ(at(*page, 1000, 6987), WHITE) << "rounded: the outline lies 3 px inside";
    EXPECT_EQ(at(*page, 1000, 6984), BLACK);
    EXPECT_EQ(at(*page, 1000, 6990), WHITE);
    // ... and its bottom cut line on the page's last whole rows, 7013-7015.
    for (int y : { 7013, 7014, 7015 })
        EXPECT_EQ(at(*page, 250, y), CUT_GREY) << y;
    EXPECT_EQ(at(*page, 250, 7012), WHITE);
    EXPECT_EQ(at(*page, 2405, 6990), CUT_GREY) << "the verticals' last dash, 6968-6998";
    EXPECT_EQ(at(*page, 2405, 7005), WHITE);

    auto from_seven = compose_a4_page(seven, SheetMode::Multi, "");
    ASSERT_TRUE(from_seven.ok()) << from_seven.message();
    EXPECT_EQ(std::memcmp(page->data(), from_seven->data(), page->byte_size()), 0) << "pairs six and seven are not placed";
}

TEST(CardStrip, DrawnIntoATargetBothCardsMustLieInsideIt)
{
    // At the divisor 14 the cards start 4 px (margin and frame) inside the strip and end 4 px before
    // its bottom; the back ends 4 px before its right edge. A strip whose cards reach the target's
    // edges exactly is drawn; one pixel further on any side, nothing is.
    StripGeometry g = strip_geometry(14);
    const int inset = g.pad + g.border_px, width = g.strip_w - 2 * inset, height = g.strip_h - 2 * inset;
    struct Case {
        int x, y, target_w, target_h;
        bool fits;
    };
    const Case cases[] = {
        { -inset, -inset, width, height, true },
        { -inset - 1, -inset, width, height, false },
        { -inset, -inset - 1, width, height, false },
        { -inset, -inset, width - 1, height, false },
        { -inset, -inset, width, height - 1, false },
    };
    for (const Case& c : cases) {
        imaging::Image target = imaging::new_image(c.target_w, c.target_h, imaging::Mode::RGB, imaging::kWhite);
        util::Status drawn = draw_card_strip(target, c.x, c.y, square_front(), back_side(), 14, SheetMode::Multi, "");
        EXPECT_EQ(drawn.ok(), c.fits) << c.x << "," << c.y << " on " << c.target_w << "x" << c.target_h;
        if (c.fits) {
            EXPECT_TRUE(near(at(target, 0, 0), { 240, 240, 240 })) << "the front in the corner, its frame outside";
            EXPECT_TRUE(near(at(target, c.target_w - 1, c.target_h - 1), { 200, 230, 210 })) << "the back in the opposite one";
        } else {
            EXPECT_EQ(drawn.message(), "The image does not fit where it was to be placed.");
            EXPECT_TRUE(std::all_of(target.data(), target.data() + target.byte_size(), [](std::uint8_t v) { return v == 255; })) << "nothing drawn";
        }
    }
}

TEST(A4Page, DrawnInBandsItIsTheComposedPageRowForRow)
{
    PrintQueue cards = mixed_pairs();
    auto page = compose_a4_page(cards, SheetMode::Multi, "");
    ASSERT_TRUE(page.ok()) << page.message();
    imaging::Image reference = reference_page(cards);
    EXPECT_EQ(std::memcmp(page->data(), reference.data(), reference.byte_size()), 0) << "the page as whole sides resampled give it";
    EXPECT_EQ(at(*page, 1000, 8 + 1404 * 4 + 40), WHITE) << "the small rounded front of the fifth pair keeps its look";
    auto layout = A4Page::lay_out(cards, SheetMode::Multi, "");
    ASSERT_TRUE(layout.ok()) << layout.message();
    // Bands of one row, of an odd height, and of the encoder's height, cutting strips, cards and
    // corners anywhere.
    for (int rows : { 1, 97, 256 }) {
        int mismatched = 0;
        for (int first = 0; first < A4_H_PX; first += rows) {
            imaging::Image band = imaging::new_image(A4_W_PX, std::min(rows, A4_H_PX - first), imaging::Mode::RGB, imaging::kWhite);
            layout->draw(band, first);
            if (std::memcmp(band.data(), page->row(first), band.byte_size()) != 0)
                ++mismatched;
        }
        EXPECT_EQ(mismatched, 0) << "bands of " << rows;
    }
}

TEST(A4Page, ItsPdfIsTheComposedPagesPdfByteForByte)
{
    if (util::worker_count() == 1)
        GTEST_SKIP() << "one thread encodes a whole page without restart markers";
    PrintQueue cards = mixed_pairs();
    auto page = compose_a4_page(cards, SheetMode::Multi, "");
    ASSERT_TRUE(page.ok()) << page.message();
    imaging::PdfOptions options { .dpi = 600, .jpeg_quality = 95 };
    auto composed = imaging::encode_pdf(*page, options);
    ASSERT_TRUE(composed.ok()) << composed.message();

    auto print_page = a4_print_page(cards, SheetMode::Multi, "");
    ASSERT_TRUE(print_page.ok()) << print_page.message();
    std::vector<std::uint8_t> drawn;
    ASSERT_TRUE(print_page->write_pdf(options, [&](std::span<const std::uint8_t> piece) {
        drawn.insert(drawn.end(), piece.begin(), piece.end());
        return util::Status();
    }));
    EXPECT_TRUE(drawn == *composed) << "sizes " << drawn.size() << " and " << composed->size();

    // Drawn in the bands a PDF sheet makes ready, twice: the second press finds them holding the
    // first one's last bands, and the page is the same.
    PreparedBands prepared(A4_W_PX, A4_H_PX);
    std::shared_ptr<imaging::BandBuffers> buffers = prepared.buffers();
    const std::size_t made = buffers->size();
    EXPECT_EQ(made, static_cast<std::size_t>(util::worker_count()) + 1) << "a band for each thread and the short last one";
    for (int press = 1; press <= 2; ++press) {
        auto on_buffers = a4_print_page(cards, SheetMode::Multi, "", {}, buffers);
        ASSERT_TRUE(on_buffers.ok()) << on_buffers.message();
        std::vector<std::uint8_t> again;
        ASSERT_TRUE(on_buffers->write_pdf(options, [&](std::span<const std::uint8_t> piece) {
            again.insert(again.end(), piece.begin(), piece.end());
            return util::Status();
        }));
        EXPECT_TRUE(again == *composed) << "press " << press << ": sizes " << again.size() << " and " << composed->size();
        EXPECT_EQ(buffers->size(), made) << "press " << press << ": every band given back";
    }
    // Drawn in them: they hold bands of the page now, no longer white.
    std::vector<imaging::Image> held;
    for (imaging::Image band; !(band = buffers->take(A4_W_PX, imaging::BAND_ROWS, imaging::Mode::RGB)).empty();)
        held.push_back(std::move(band));
    EXPECT_TRUE(std::any_of(held.begin(), held.end(), [](const imaging::Image& band) {
        return std::any_of(band.data(), band.data() + band.byte_size(), [](std::uint8_t v) { return v != 255; });
    }));

    // And whole, for a print job, it is the composed page.
    auto whole = print_page->take_whole();
    ASSERT_TRUE(whole.ok()) << whole.message();
    EXPECT_EQ(std::memcmp(whole->data(), page->data(), page->byte_size()), 0);
}

TEST(A4Page, APairWhoseStripCannotBeBuiltGivesNoPage)
{
    PrintQueue cards;
    cards.push_back({ square_front(), back_side() });
    cards.push_back({ square_front(), imaging::Image() });
    auto page = compose_a4_page(cards, SheetMode::Multi, "");
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.message().rfind("Card 2: ", 0), 0u) << page.message();
}

TEST(A4Page, APageMadeReadyAheadGivesTheSamePageAndServesOnce)
{
    PrintQueue cards;
    cards.push_back({ rounded_front(), back_side() });
    cards.push_back({ square_front(), back_side() });
    auto own = compose_a4_page(cards, SheetMode::Multi, "");
    ASSERT_TRUE(own.ok()) << own.message();

    PreparedPage prepared(A4_W_PX, A4_H_PX);
    imaging::Image blank = prepared.take();
    ASSERT_EQ(blank.width(), A4_W_PX);
    ASSERT_EQ(blank.height(), A4_H_PX);
    ASSERT_EQ(blank.mode(), imaging::Mode::RGB);
    EXPECT_TRUE(std::all_of(blank.data(), blank.data() + blank.byte_size(), [](std::uint8_t v) { return v == 255; })) << "white everywhere";
    EXPECT_TRUE(prepared.take().empty()) << "taken once";
    const std::uint8_t* storage = blank.data();
    auto on_prepared = compose_a4_page(cards, SheetMode::Multi, "", std::move(blank));
    ASSERT_TRUE(on_prepared.ok()) << on_prepared.message();
    EXPECT_EQ(on_prepared->data(), storage) << "drawn on the page made ready, not on a new one";
    EXPECT_EQ(std::memcmp(own->data(), on_prepared->data(), own->byte_size()), 0);

    // The bands made ready for a PDF: white, the page's width, a full band for each thread and the
    // rows left for the last.
    PreparedBands bands(A4_W_PX, A4_H_PX);
    std::shared_ptr<imaging::BandBuffers> buffers = bands.buffers();
    const int last_rows = A4_H_PX % imaging::BAND_ROWS;
    imaging::Image last = buffers->take(A4_W_PX, last_rows, imaging::Mode::RGB);
    ASSERT_FALSE(last.empty()) << "a band of " << last_rows << " rows";
    for (int t = 0; t < util::worker_count(); ++t) {
        imaging::Image band = buffers->take(A4_W_PX, imaging::BAND_ROWS, imaging::Mode::RGB);
        ASSERT_FALSE(band.empty()) << "band " << t;
        EXPECT_TRUE(std::all_of(band.data(), band.data() + band.byte_size(), [](std::uint8_t v) { return v == 255; })) << "band " << t;
    }
    EXPECT_EQ(buffers->size(), 0u);

    // A blank of another size is no page of ours: the press makes its own.
    auto on_wrong = compose_a4_page(cards, SheetMode::Multi, "", imaging::new_image(100, 100, imaging::Mode::RGB, imaging::kWhite));
    ASSERT_TRUE(on_wrong.ok());
    EXPECT_EQ(on_wrong->width(), A4_W_PX);
    EXPECT_EQ(std::memcmp(own->data(), on_wrong->data(), own->byte_size()), 0);
}
