// The harness's screenshots read what the screen really shows (X11's root window or the Windows
// desktop): a window of known colours comes back with its colours, where it stands, and a window
// raised over another shows over it on the whole-screen picture.
#include "tk_harness.hpp"

#include "imaging/codec.hpp"
#include "tk/interpreter.hpp"
#include "tk/toplevel.hpp"

#include <array>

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

} // namespace
