/*
 * Checks the document resizer's zoom limits, its mapping of canvas drags to page crops, and its
 * parsing of the width and height fields. The tests are tables of worked cases run against
 * functions that keep no state between calls. The crop cases share one page and one view of it, so
 * their expected boxes depend on that zoom and origin.
 */
#include "doc_resize_studio/doc_edit.hpp"

#include <gtest/gtest.h>

namespace {

using doc_resize::crop_selection;

// A 600 × 800 page fitted to a 700 × 500 canvas.
const doc_resize::ViewMapping kFitted { 172, 12, 0.59375 };
// At zoom 0.59375 this page is shown 356 × 475, and centring that on the canvas gives the origin
// 172, 12 used in the mapping above.
const imaging::Size kPage { 600, 800 };

TEST(DocResizeView, FitLeavesAMarginNeverFitsIntoLessThan300By250AndStepsByItsOwnFactors)
{
    const tk::ZoomRules& rules = doc_resize::DOC_ZOOM_RULES;
    struct Case {
        imaging::Size canvas, page;
        double zoom;
        const char* why;
    };
    // Fitting keeps 25 pixels free: (500 - 25) / 800 = 0.59375, against 675 / 600 for the width.
    // The last case would give 975 / 100000 and is raised to 0.05.
    const Case cases[] = {
        { { 700, 500 }, kPage, 0.59375, "475 / 800: the height limits" },
        { { 1000, 300 }, { 100, 100 }, 2.5, "never above 250 %" },
        { { 10, 10 }, { 600, 500 }, 0.5, "a canvas not yet shown counts as 300 × 250" },
        { { 1000, 700 }, { 100000, 10 }, 0.05, "never below 5 %" },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(rules.fit(c.canvas, c.page), c.zoom) << c.why;
    EXPECT_DOUBLE_EQ(rules.step(1.0, tk::ZoomDirection::In), 1.15);
    EXPECT_DOUBLE_EQ(rules.step(1.0, tk::ZoomDirection::Out), 0.85);
    EXPECT_DOUBLE_EQ(rules.step(3.9, tk::ZoomDirection::In), 4.0);
    EXPECT_DOUBLE_EQ(rules.wheel(1.0, 120), 1.08);
    // Only a positive wheel delta zooms in, so 0 counts as a step out.
    EXPECT_DOUBLE_EQ(rules.wheel(1.0, 0), 0.92);
    EXPECT_DOUBLE_EQ(rules.clamp(0.01), 0.05);
}

TEST(DocResizeCrop, DragsMapToImagePixels)
{
    struct Case {
        double x1, y1, x2, y2;
        std::optional<imaging::Box> box;
    };
    // A canvas point loses the origin, is divided by the zoom, and is truncated and held to the
    // page. In the first case (200 - 172) / 0.59375 = 47.2 gives 47 and (50 - 12) / 0.59375 gives
    // 64. The least side of 20 applies after that, so a drag beside the page collapses to zero
    // width and is refused.
    const Case cases[] = {
        { 200, 50, 400, 300, imaging::Box { 47, 64, 384, 485 } },
        { 400, 300, 200, 50, imaging::Box { 47, 64, 384, 485 } },  // any direction
        { 100, 5, 600, 499, imaging::Box { 0, 0, 600, 800 } },     // held to the page
        { 150, 0, 190, 30, imaging::Box { 0, 0, 30, 30 } },        // starts beside the page
        { 180, 20, 190, 40, std::nullopt },                        // 17 px wide
        { 300, 300, 300, 300, std::nullopt },                      // a click
        { 0, 0, 100, 600, std::nullopt },                          // wholly beside the page
    };
    for (const auto& c : cases)
        EXPECT_EQ(crop_selection(c.x1, c.y1, c.x2, c.y2, kFitted, kPage), c.box) << c.x1 << "," << c.y1;
    // Exactly the smallest side passes.
    EXPECT_TRUE(crop_selection(0, 0, 20, 20, { 0, 0, 1 }, kPage).has_value());
    EXPECT_FALSE(crop_selection(0, 0, 19.9, 20, { 0, 0, 1 }, kPage).has_value());
    // A zoom of zero must not divide by zero.
    EXPECT_EQ(crop_selection(0, 0, 1, 1, { 0, 0, 0 }, kPage), (imaging::Box { 0, 0, 600, 800 }));
}

TEST(DocResizeResize, FieldsAndRatio)
{
    struct Case {
        const char* w;
        const char* h;
        bool keep;
        imaging::Size image;
        std::optional<imaging::Size> size;
    };
    // Fields are read as numbers, cut to whole pixels and accepted from 1 to 20000. With the ratio
    // kept, the height comes from the width: 1000 × 2105 / 1488 = 1414.7 gives 1415. Exact halves
    // go to the even number, and the computed height must also stay within 20000.
    const Case cases[] = {
        { "1", "20000", false, { 10, 10 }, imaging::Size { 1, 20000 } },
        { "800.9", " 1e3 ", false, { 10, 10 }, imaging::Size { 800, 1000 } },
        { "0", "10", false, { 10, 10 }, std::nullopt },
        { "20001", "10", false, { 10, 10 }, std::nullopt },
        { "-0.5", "10", false, { 10, 10 }, std::nullopt },
        { "ten", "10", false, { 10, 10 }, std::nullopt },
        { "nan", "10", false, { 10, 10 }, std::nullopt },
        { "1000", "1", true, { 1488, 2105 }, imaging::Size { 1000, 1415 } },
        { "5", "1", true, { 4, 2 }, imaging::Size { 5, 2 } },   // 2.5 goes to the even 2
        { "3", "1", true, { 4, 2 }, imaging::Size { 3, 2 } },   // 1.5 goes to 2
        { "1", "1", true, { 1000, 1 }, imaging::Size { 1, 1 } }, // never under 1
        { "100", "0", true, { 10, 10 }, std::nullopt },          // the replaced height is still checked
        { "20000", "5", true, { 1, 2 }, std::nullopt },          // computed height beyond the bound
        { "5", "7", false, { 1, 1 }, imaging::Size { 5, 7 } },    // a one-pixel page is a page
        { "3", "1", true, { 1, 2 }, imaging::Size { 3, 6 } },
        { "5", "5", false, { 0, 10 }, std::nullopt },             // no page at all
        { "5", "5", false, { 10, 0 }, std::nullopt },
    };
    for (const auto& c : cases) {
        auto size = doc_resize::resize_request(c.w, c.h, c.keep, c.image);
        EXPECT_EQ(size.ok(), c.size.has_value()) << c.w << " x " << c.h;
        // EXPECT_EQ does not end the test, so both sides are checked again before either is
        // dereferenced.
        if (size.ok() && c.size) {
            EXPECT_EQ(*size, *c.size) << c.w << " x " << c.h;
        }
        if (!size.ok()) {
            EXPECT_EQ(size.message(), "Enter valid width and height.");
        }
    }
}

} // namespace
