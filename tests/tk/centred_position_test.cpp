// The one centring rule, held against the windows that use it, each on the four screens that tell the
// rules apart: a large one, the counters' usual one, one with odd sides (the half pixel is dropped)
// and one smaller than every window (nothing goes off the top-left).
#include "tk/toplevel.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Screen {
    int width, height;
};
constexpr Screen SCREENS[] = { { 1920, 1080 }, { 1366, 768 }, { 1365, 767 }, { 300, 200 } };

struct WindowCase {
    const char* window;
    // The window's size on a screen: fixed, or fitted to the screen first by the window's own rule.
    std::pair<int, int> (*size)(Screen);
    tk::ScreenPoint expected[4]; // on each of SCREENS
};

template <int W, int H>
std::pair<int, int> fixed(Screen) { return { W, H }; }

TEST(CentredPosition, EveryCentredWindowOnEveryScreen)
{
    const WindowCase cases[] = {
        { "Security Check, card workspaces", fixed<380, 220>, { { 770, 430 }, { 493, 274 }, { 492, 273 }, { 0, 0 } } },
        { "Security Check, 230 high", fixed<380, 230>, { { 770, 425 }, { 493, 269 }, { 492, 268 }, { 0, 0 } } },
        { "printer settings", fixed<450, 380>, { { 735, 350 }, { 458, 194 }, { 457, 193 }, { 0, 0 } } },
        { "Important Warning", fixed<380, 500>, { { 770, 290 }, { 493, 134 }, { 492, 133 }, { 0, 0 } } },
        { "face enhancer", fixed<420, 680>, { { 750, 200 }, { 473, 44 }, { 472, 43 }, { 0, 0 } } },
        { "A4 sheet, single", fixed<750, 520>, { { 585, 280 }, { 308, 124 }, { 307, 123 }, { 0, 0 } } },
        { "4x6 sheet", fixed<650, 750>, { { 635, 165 }, { 358, 9 }, { 357, 8 }, { 0, 0 } } },
        { "exact resize dialog", fixed<520, 300>, { { 700, 390 }, { 423, 234 }, { 422, 233 }, { 0, 0 } } },
        { "document resizer: 1280 x 820, at most the screen less 40 x 80, at least 900 x 620",
            [](Screen s) { return std::pair { std::min(1280, std::max(900, s.width - 40)), std::min(820, std::max(620, s.height - 80)) }; },
            { { 320, 130 }, { 43, 40 }, { 42, 40 }, { 0, 0 } } },
        { "photo and signature resizer: 1030 x 720, at most the screen less 30 x 60",
            [](Screen s) { return std::pair { std::min(1030, s.width - 30), std::min(720, s.height - 60) }; },
            { { 445, 180 }, { 168, 30 }, { 167, 30 }, { 15, 30 } } },
    };
    for (const WindowCase& c : cases)
        for (int i = 0; i < 4; ++i) {
            const auto [width, height] = c.size(SCREENS[i]);
            const tk::ScreenPoint at = tk::centred_position(SCREENS[i].width, SCREENS[i].height, width, height);
            EXPECT_EQ(at, c.expected[i]) << c.window << " on " << SCREENS[i].width << " x " << SCREENS[i].height << ": got "
                                         << at.x << ", " << at.y;
        }
}

} // namespace
