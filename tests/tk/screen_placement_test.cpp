// The two placement rules on their own: centring with its clamp, and fitting a size to the screen
// with a margin and a least size. The windows that use them are held in tests/main/window_placement_test.
#include "tk/screen_placement.hpp"

#include <gtest/gtest.h>

namespace {

// The position is half the room left on each axis: (1365 - 380) / 2 is 492.5 and gives 492. The
// axes are clamped separately, so a window that is too high still gets (1920 - 440) / 2 = 740
// across. With 301 - 440 = -139 the result is 0, not a negative half.
TEST(ScreenPlacement, CentringDropsTheHalfPixelAndNeverGoesOffTheTopLeft)
{
    struct Case {
        int screen_width, screen_height, width, height;
        tk::ScreenPoint at;
        const char* why;
    };
    const Case cases[] = {
        { 1920, 1080, 380, 220, { 770, 430 }, "even room" },
        { 1365, 767, 380, 220, { 492, 273 }, "odd room: the half pixel is dropped" },
        { 1366, 768, 1366, 768, { 0, 0 }, "exactly the screen" },
        { 300, 200, 440, 230, { 0, 0 }, "larger than the screen on both axes" },
        { 1920, 200, 440, 230, { 740, 0 }, "too high only: still centred across" },
        { 301, 1080, 440, 230, { 0, 425 }, "too wide by an odd room: 0, never -70" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(tk::centred_position(c.screen_width, c.screen_height, c.width, c.height), c.at) << c.why;
}

// On each axis the wanted size is cut to the screen less the margin, then raised to the least
// size. 768 - 80 = 688 replaces 820, while 300 - 40 = 260 is raised to 900, so the result can be
// larger than the screen.
TEST(ScreenPlacement, FittingKeepsTheWantedSizeWhereItFitsAndTheLeastWhereNothingDoes)
{
    struct Case {
        // The last one is the expected result; the others are the inputs in call order.
        imaging::Size wanted, screen, margin, least, size;
        const char* why;
    };
    const Case cases[] = {
        { { 1280, 820 }, { 1920, 1080 }, { 40, 80 }, { 900, 620 }, { 1280, 820 }, "room enough" },
        { { 1280, 820 }, { 1366, 768 }, { 40, 80 }, { 900, 620 }, { 1280, 688 }, "too high: the screen less the margin" },
        { { 1280, 820 }, { 1300, 900 }, { 40, 80 }, { 900, 620 }, { 1260, 820 }, "too wide only" },
        { { 1280, 820 }, { 300, 200 }, { 40, 80 }, { 900, 620 }, { 900, 620 }, "the least size wins over the margin" },
        { { 1030, 720 }, { 300, 200 }, { 30, 60 }, { 1, 1 }, { 270, 140 }, "a small least size" },
        { { 600, 400 }, { 620, 460 }, { 20, 60 }, { 1, 1 }, { 600, 400 }, "exactly the screen less the margin" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(tk::fit_to_screen(c.wanted, c.screen, c.margin, c.least), c.size) << c.why;
}

} // namespace
