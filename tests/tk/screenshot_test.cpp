// The harness's screenshots read what the screen really shows (X11's root window or the Windows
// desktop): a window of known colours comes back with its colours, where it stands, and a window
// raised over another shows over it on the whole-screen picture.
#include "tk_harness.hpp"

#include "imaging/codec.hpp"
#include "tk/interpreter.hpp"
#include "tk/toplevel.hpp"

#include <algorithm>
#include <array>
#include <vector>

using namespace testing_support;

namespace {

class Screenshot : public TkTest {};

std::array<int, 3> rgb(const imaging::Image& image, int x, int y)
{
    const std::uint8_t* p = image.pixel(x, y);
    return { p[0], p[1], p[2] };
}

TEST_F(Screenshot, AWindowComesBackWithItsColoursAndSize)
{
    tk::Toplevel window(host());
    window.geometry("200x120+60+50");
    tk::Frame left(window, { { "-width", 100 }, { "-height", 120 }, { "-bg", "#ff0000" } });
    tk::Frame right(window, { { "-width", 100 }, { "-height", 120 }, { "-bg", "#0000ff" } });
    left.pack({ { "-side", "left" } });
    right.pack({ { "-side", "left" } });
    pump();
    tk::update();

    std::string path = save_screenshot(window, "harness-window");
    ASSERT_FALSE(path.empty()) << "the screen could not be read";
    auto shot = imaging::decode_file(path);
    ASSERT_TRUE(shot.ok()) << shot.message();
    const imaging::Image& image = shot.value();
    EXPECT_EQ(image.width(), 200);
    EXPECT_EQ(image.height(), 120);
    EXPECT_EQ(rgb(image, 10, 60), (std::array { 255, 0, 0 }));
    EXPECT_EQ(rgb(image, 190, 60), (std::array { 0, 0, 255 }));
}

TEST_F(Screenshot, TheWholeScreenShowsTheRaisedWindowOverTheOther)
{
    tk::Toplevel under(host(), { { "-bg", "#00ff00" } });
    under.geometry("300x200+100+100");
    tk::Toplevel over(host(), { { "-bg", "#ff00ff" } });
    over.geometry("100x80+150+150");
    pump();
    tk::update();

    std::string path = save_screen_screenshot(over, "harness-screen");
    ASSERT_FALSE(path.empty()) << "the screen could not be read";
    auto shot = imaging::decode_file(path);
    ASSERT_TRUE(shot.ok()) << shot.message();
    const imaging::Image& image = shot.value();
    EXPECT_EQ(image.width(), over.screen_width());
    EXPECT_EQ(image.height(), over.screen_height());
    const int under_x = under.root_x(), under_y = under.root_y(), over_x = over.root_x(), over_y = over.root_y();
    EXPECT_EQ(rgb(image, under_x + 280, under_y + 180), (std::array { 0, 255, 0 }));
    EXPECT_EQ(rgb(image, over_x + 50, over_y + 40), (std::array { 255, 0, 255 }));
}

// The crop modes are told apart by the colour of their squares (blue front, green back, yellow
// photo): a symbol font chosen before the colour font drew all three as plain outlines.
TEST_F(Screenshot, TheCropModesSquaresShowTheirColours)
{
    struct Case {
        const char* text;
        int channel; // the one that leads: 0 red, 1 green, 2 blue
        int second;  // for yellow, red and green lead together
    } cases[] = {
        { "🟦 FRONT SIDE", 2, 2 },
        { "🟩 BACK SIDE", 1, 1 },
        { "🟨 PHOTO", 0, 1 },
    };
    tk::Toplevel window(host(), { { "-bg", "#172235" } });
    window.geometry("+60+50");
    std::vector<tk::Label> labels;
    for (const Case& c : cases) {
        labels.push_back(tk::Label(window, { { "-text", c.text }, { "-fg", "#f8fafc" }, { "-bg", "#172235" },
                                               { "-font", tk::font("Segoe UI", 9, "bold") } }));
        labels.back().pack({ { "-anchor", "w" } });
    }
    pump();
    tk::update();
    const std::string path = save_screenshot(window, "crop-mode-squares");
    ASSERT_FALSE(path.empty()) << "the screen could not be read";
    auto shot = imaging::decode_file(path);
    ASSERT_TRUE(shot.ok()) << shot.message();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Case& c = cases[i];
        // The square is the label's first text: its first 24 columns.
        const int top = labels[i].root_y() - window.root_y();
        int coloured = 0;
        for (int y = top; y < top + labels[i].height(); ++y)
            for (int x = 0; x < 24; ++x) {
                const std::array<int, 3> p = rgb(*shot, x, y);
                const int lead = std::min(p[c.channel], p[c.second]);
                int other = 0;
                for (int k = 0; k < 3; ++k)
                    if (k != c.channel && k != c.second)
                        other = std::max(other, p[k]);
                coloured += lead > 120 && lead - other > 40;
            }
        EXPECT_GT(coloured, 20) << c.text;
    }
}

} // namespace
