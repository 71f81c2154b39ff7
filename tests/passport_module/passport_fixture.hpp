#pragma once
// The passport workspace under Xvfb in a workspace frame of its own, with photos the test writes
// and chooses through the scripted open dialog.
#include "tk_harness.hpp"

#include "../print_studio/sheet_test_support.hpp"

#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "passport_module/passport_layout.hpp"
#include "passport_module/passport_module.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace passport_testing {

using namespace testing_support;
using Rgb = std::array<int, 3>;

inline Rgb at(const imaging::Image& image, int x, int y)
{
    const std::uint8_t* p = image.pixel(x, y);
    return { p[0], p[1], p[2] };
}

inline bool near(const Rgb& a, const Rgb& b, int tolerance = 6)
{
    for (int c = 0; c < 3; ++c)
        if (a[c] - b[c] > tolerance || b[c] - a[c] > tolerance)
            return false;
    return true;
}

inline constexpr Rgb WHITE { 255, 255, 255 };
inline constexpr Rgb BLACK { 0, 0, 0 };

inline imaging::Color color(Rgb c) { return { static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]), static_cast<std::uint8_t>(c[2]), 255 }; }

class PassportTest : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        if (IsSkipped())
            return;
        tk::call({ "wm", "geometry", host().path(), "1150x760+0+0" });
        frame = tk::Frame(host(), { { "-bg", "#0f172a" } });
        frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
        pump();
    }

    kestrolane::PassportWorkspace& open(kestrolane::PassportOutput output = {})
    {
        ws = tk::open_window<kestrolane::PassportWorkspace>(frame, host().as<tk::Toplevel>(), queue, [this] { ++queue_redraws; }, output);
        pump();
        return *ws;
    }

    // A JPEG photo of one colour with a darker band across its top third, written into the scratch folder.
    std::string write_photo(const std::string& name, Rgb body, int width = 800, int height = 1000)
    {
        imaging::Image photo = imaging::new_image(width, height, imaging::Mode::RGB, color(body));
        imaging::paste(photo, imaging::new_image(width, height / 3, imaging::Mode::RGB, color({ body[0] / 2, body[1] / 2, body[2] / 2 })), 0, 0);
        std::string path = scratch / name;
        EXPECT_TRUE(imaging::save_jpeg(photo, path).ok());
        return path;
    }

    void choose_photo(const std::string& path)
    {
        dialogs().answer_file(path);
        press(ws->window(), "📁 Upload Original Photo");
        pump();
    }

    void pick_layout(int index)
    {
        // Setting the value does not fire the selection event: send it as picking an entry would.
        ws->layout_cb().set_current(index);
        tk::call({ "event", "generate", ws->layout_cb().path(), "<<ComboboxSelected>>" });
        pump();
    }

    kltest::ScratchFolder scratch { "passport" };
    tk::Frame frame;
    kestrolane::PrintQueue queue;
    int queue_redraws = 0;
    kestrolane::PassportWorkspace* ws = nullptr;
};

} // namespace passport_testing
