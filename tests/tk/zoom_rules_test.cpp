// The zoom rules every zoomable window fills in, held against an invented table whose numbers tell
// each field apart (no two fields share a value), with the expected zooms worked out by hand.
#include "tk/zoom_rules.hpp"

#include <gtest/gtest.h>

namespace {

using tk::ZoomDirection;

constexpr tk::ZoomRules RULES {
    .fit_margin = 20,
    .least_fit_box = { 300, 200 },
    .fit_maximum = 3.0,
    .least_zoom = 0.1,
    .most_zoom = 5.0,
    .button_steps = { .in = 1.25, .out = 0.8 },
    .wheel_steps = { .in = 1.5, .out = 0.5 },
};

TEST(ZoomRules, FitTakesTheTighterAxisOfTheCanvasLessItsMarginWithinItsBounds)
{
    struct Case {
        imaging::Size canvas, image;
        double zoom;
        const char* why;
    };
    const Case cases[] = {
        { { 820, 620 }, { 400, 1200 }, 0.5, "600 / 1200: the height is tighter" },
        { { 820, 620 }, { 1600, 100 }, 0.5, "800 / 1600: the width is tighter" },
        { { 120, 90 }, { 600, 400 }, 0.5, "a small canvas counts as 300 × 200: 300 / 600, 200 / 400" },
        { { 1020, 90 }, { 600, 400 }, 0.5, "a low canvas counts as 200 high: 200 / 400 beside 1000 / 600" },
        { { 2020, 2020 }, { 100, 100 }, 3.0, "20 held to the fit maximum, not the most zoom" },
        { { 820, 620 }, { 100000, 10 }, 0.1, "held to the least zoom" },
        { { 820, 620 }, { 0, 0 }, 3.0, "no size counts as one pixel" },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RULES.fit(c.canvas, c.image), c.zoom) << c.why;

    // Without a margin, least box or ceiling to hide it, a side of one pixel, or of none, counts as one.
    constexpr tk::ZoomRules OPEN { .least_fit_box = { 1, 1 }, .fit_maximum = 1000, .least_zoom = 0.001 };
    EXPECT_DOUBLE_EQ(OPEN.fit({ 3, 3 }, { 1, 1 }), 3.0);
    EXPECT_DOUBLE_EQ(OPEN.fit({ 3, 300 }, { 0, 1 }), 3.0);
    EXPECT_DOUBLE_EQ(OPEN.fit({ 300, 3 }, { 1, 0 }), 3.0);
}

TEST(ZoomRules, StepsAndWheelMultiplyByTheirOwnFactorsAndStayWithinTheBounds)
{
    struct Case {
        double from;
        double step_in, step_out, wheel_in, wheel_out;
    };
    const Case cases[] = {
        { 1.0, 1.25, 0.8, 1.5, 0.5 },
        { 4.5, 5.0, 3.6, 5.0, 2.25 },       // steps in stop at the most zoom
        { 0.15, 0.1875, 0.12, 0.225, 0.1 }, // the wheel out stops at the least zoom
        { 5.0, 5.0, 4.0, 5.0, 2.5 },
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(RULES.step(c.from, ZoomDirection::In), c.step_in) << c.from;
        EXPECT_DOUBLE_EQ(RULES.step(c.from, ZoomDirection::Out), c.step_out) << c.from;
        EXPECT_DOUBLE_EQ(RULES.wheel(c.from, 120), c.wheel_in) << c.from;
        EXPECT_DOUBLE_EQ(RULES.wheel(c.from, -120), c.wheel_out) << c.from;
    }
    // One event is one step whatever its size; a delta of 0 zooms out.
    EXPECT_DOUBLE_EQ(RULES.wheel(1.0, 1), 1.5);
    EXPECT_DOUBLE_EQ(RULES.wheel(1.0, 960), 1.5);
    EXPECT_DOUBLE_EQ(RULES.wheel(1.0, 0), 0.5);
    // A zoom asked for is held, not rounded; a window without buttons steps nowhere.
    EXPECT_DOUBLE_EQ(RULES.clamp(7.0), 5.0);
    EXPECT_DOUBLE_EQ(RULES.clamp(0.01), 0.1);
    EXPECT_DOUBLE_EQ(RULES.clamp(1.23456), 1.23456);
    constexpr tk::ZoomRules WHEEL_ONLY { .wheel_steps = { .in = 1.5, .out = 0.5 } };
    EXPECT_DOUBLE_EQ(WHEEL_ONLY.step(2.0, ZoomDirection::In), 2.0);
    EXPECT_DOUBLE_EQ(WHEEL_ONLY.step(2.0, ZoomDirection::Out), 2.0);
}

} // namespace
