// The arithmetic of the card workspaces, without a window: card boxes on rendered pages, the photo
// box, the file label, the text sharpening and the card-box file.
#include "imaging/geometry.hpp"
#include "imaging/pixel_maps.hpp"
#include "util/path_text.hpp"
#include "workspaces/bal_aadhaar_module.hpp"
#include "workspaces/card_extraction.hpp"
#include "workspaces/mahaid_module.hpp"
#include "workspaces/security_check_dialog.hpp"
#include "workspaces/uid_module.hpp"

#include "../pdf/pdf_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using kestrolane::BAL_AADHAAR_WORKSPACE;
using kestrolane::UID_WORKSPACE;
using imaging::Box;

namespace {

// Page sizes here are rounded up, as 595.2756 x 4 = 2381.1 becomes 2382, while box edges are cut
// down to whole pixels. With the front area of card_pdf_fixtures.hpp, 0.725 of 3368 is 2441.8 and
// the expected top is 2441, so a switch to rounding fails this test.
TEST(CardBoxes, FollowThePageFractionsTruncated)
{
    struct Case {
        const kestrolane::CardWorkspaceSpec* spec;
        imaging::Size page;
        Box front, back;
    };
    // The boxes are written out as literals instead of being computed from the specs, so a changed
    // fraction in either workspace's table shows up here as a moved edge.
    const Case cases[] = {
        // An A4 page (595.2756 x 841.8898 pt) at scale 4, and a 595 x 842 pt page at scale 6.
        { &UID_WORKSPACE, { 2382, 3368 }, { 214, 2441, 1155, 3115 }, { 1214, 2441, 2191, 3115 } },
        { &BAL_AADHAAR_WORKSPACE, { 3570, 5052 }, { 321, 3647, 1767, 4673 }, { 1820, 3647, 3284, 4673 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kestrolane::fraction_box(c.page, c.spec->front_box), c.front) << c.spec->title;
        EXPECT_EQ(kestrolane::fraction_box(c.page, c.spec->back_box), c.back) << c.spec->title;
    }
}

// The sizes follow from the A4 boxes in the table above: the front is 1155 - 214 = 941 wide and
// 3115 - 2441 = 674 high, the back 2191 - 1214 = 977 wide.
TEST(CardBoxes, CutSidesAreImagesOfTheirOwnAndATinyPageFails)
{
    imaging::Image page = imaging::new_image(2382, 3368, imaging::Mode::RGB, { 10, 20, 30, 255 });
    auto sides = kestrolane::cut_card_sides(page, UID_WORKSPACE.front_box, UID_WORKSPACE.back_box);
    ASSERT_TRUE(sides.ok()) << sides.message();
    EXPECT_EQ(sides->front.width(), 941);
    EXPECT_EQ(sides->front.height(), 674);
    EXPECT_EQ(sides->back.width(), 977);
    EXPECT_EQ(sides->back.height(), 674);
    // Compares addresses, not pixels: the page is one flat colour, so its content could not tell
    // the two sides apart.
    EXPECT_NE(sides->front.data(), sides->back.data());

    // On a page two pixels wide, the front's right edge lies below half the width and truncates to
    // 0, the same as its left edge. The box is empty, which has to come back as a failure and not
    // as an image without pixels.
    imaging::Image speck = imaging::new_image(2, 2, imaging::Mode::RGB, { 0, 0, 0, 255 });
    EXPECT_FALSE(kestrolane::cut_card_sides(speck, UID_WORKSPACE.front_box, UID_WORKSPACE.back_box).ok());
}

TEST(CardBoxes, ABoxReachingPastAnyEdgeOfThePageIsRefusedByName)
{
    // A 100 x 100 page: fractions turn into whole pixels directly.
    imaging::Image page = imaging::new_image(100, 100, imaging::Mode::RGB, { 10, 20, 30, 255 });
    // Becomes (10, 10, 50, 50), a box that can be cut. Paired with a bad box it shows that the
    // message names the side at fault.
    const kestrolane::FractionBox fits { 0.1, 0.1, 0.5, 0.5 };
    struct Case {
        kestrolane::FractionBox front, back;
        const char* failure; // nullptr: cut
    };
    // Each failing row breaks one edge or one dimension only, so a dropped check cannot hide
    // behind another. The bounds are tight: 1.0 becomes pixel 100, the exclusive end of the page,
    // and passes, while 1.01 becomes 101 and is refused.
    const Case cases[] = {
        { { 0.0, 0.0, 1.0, 1.0 }, { 0.0, 0.5, 1.0, 1.0 }, nullptr }, // up to the page's edges is inside
        { { -0.1, 0.1, 0.5, 0.5 }, fits, "The page is too small to hold the card's front." },
        { { 0.1, -0.1, 0.5, 0.5 }, fits, "The page is too small to hold the card's front." },
        { { 0.5, 0.1, 1.1, 0.5 }, fits, "The page is too small to hold the card's front." },
        { { 0.1, 0.5, 0.5, 1.01 }, fits, "The page is too small to hold the card's front." },
        { { 0.5, 0.1, 0.5, 0.5 }, fits, "The page is too small to hold the card's front." }, // no width
        { { 0.1, 0.5, 0.5, 0.5 }, fits, "The page is too small to hold the card's front." }, // no height
        { fits, { 0.6, 0.6, 0.6, 0.9 }, "The page is too small to hold the card's back." },
        { fits, { 0.6, 0.6, 1.2, 0.9 }, "The page is too small to hold the card's back." },
    };
    for (const Case& c : cases) {
        auto sides = kestrolane::cut_card_sides(page, c.front, c.back);
        if (!c.failure) {
            ASSERT_TRUE(sides.ok()) << sides.message();
            EXPECT_EQ(sides->front.width(), 100);
            EXPECT_EQ(sides->front.height(), 100);
            EXPECT_EQ(sides->back.height(), 50);
        } else {
            // ASSERT leaves the whole test at once, so the message is not read from a result that
            // succeeded; the rows after it are then not run either.
            ASSERT_FALSE(sides.ok()) << c.front.left << " " << c.back.left;
            EXPECT_EQ(sides.message(), c.failure);
        }
    }
}

// A box can fit its page and still be useless, so the size check is a step of its own after the
// cut. Its message gives the measured size, which ties the wording to the numbers in each row.
TEST(CardBoxes, ASideSmallerThanACardCanBeIsRefusedByName)
{
    // Taken from the program, so the accepted row at exactly the limit follows any change of it.
    // The rows with 63 are literals and are refused only while the limit is above 63.
    constexpr int SMALLEST = kestrolane::SMALLEST_SIDE_PX;
    struct Case {
        imaging::Size front, back;
        const char* failure; // nullptr: accepted
    };
    // Width and height are judged separately, so 940 x 3 fails in spite of its width. Where both
    // sides are too small, as in 31 x 16 with 33 x 16, the front is the one reported.
    const Case cases[] = {
        { { 941, 674 }, { 977, 674 }, nullptr },
        { { SMALLEST, SMALLEST }, { SMALLEST, SMALLEST }, nullptr },
        { { 31, 16 }, { 33, 16 }, "The card's front is only 31 x 16 pixels, too small to be a card. The file may be a thumbnail or damaged." },
        { { 940, 3 }, { 976, 3 }, "The card's front is only 940 x 3 pixels, too small to be a card. The file may be a thumbnail or damaged." },
        { { 63, 674 }, { 977, 674 }, "The card's front is only 63 x 674 pixels, too small to be a card. The file may be a thumbnail or damaged." },
        { { 941, 674 }, { 977, 63 }, "The card's back is only 977 x 63 pixels, too small to be a card. The file may be a thumbnail or damaged." },
    };
    for (const Case& c : cases) {
        auto side = [](imaging::Size size) { return imaging::new_image(size.width, size.height, imaging::Mode::RGB, { 90, 90, 90, 255 }); };
        auto sides = kestrolane::require_card_size({ side(c.front), side(c.back) });
        if (!c.failure) {
            ASSERT_TRUE(sides.ok()) << sides.message();
            EXPECT_EQ(sides->front.width(), c.front.width);
            EXPECT_EQ(sides->back.height(), c.back.height);
        } else {
            ASSERT_FALSE(sides.ok()) << c.front.width << " x " << c.front.height;
            EXPECT_EQ(sides.message(), c.failure);
        }
    }
}

// A white front with one grey block of ink at `ink` (in rough-box pixels), or none.
imaging::Image front_with_ink(int w, int h, const kestrolane::PhotoSearch& search, std::optional<Box> ink, std::uint8_t grey)
{
    // A white card with no ink makes the search fall back to the whole rough box, which is what
    // the rows without a block expect.
    imaging::Image front = imaging::new_image(w, h, imaging::Mode::RGB, { 255, 255, 255, 255 });
    if (ink) {
        // Uses the same fraction_box as the search, so ink positions count from the rough box's
        // corner. For the Aadhaar front, ink at (20, 15) lands at (37 + 20, 134 + 15) = (57, 149)
        // on the card.
        Box rough = kestrolane::fraction_box({ w, h }, search.rough);
        imaging::Image block = imaging::new_image(ink->width(), ink->height(), imaging::Mode::RGB, { grey, grey, grey, 255 });
        imaging::paste(front, block, rough.left + ink->left, rough.top + ink->top);
    }
    return front;
}

// The margin is two pixels on each side: ink from (57, 149) to (287, 434) gives (55, 147, 289,
// 436). It is clamped to the rough box, so ink that fills the box returns the box itself.
TEST(PhotoBox, NarrowsToTheInkWithAMarginThatNeverLeavesTheRoughBox)
{
    struct Case {
        const kestrolane::CardWorkspaceSpec* spec;
        int w, h;
        std::optional<Box> ink;
        std::uint8_t grey;
        Box expected;
    };
    // The second child row nearly fills its rough box of 376 x 461. Its ink spans 58 to 432
    // across, the margin would make that 56 to 434, and the clamp brings it back to 57 and 433.
    // Both workspaces repeat the 239 and 240 pair because each passes its own search settings.
    const Case cases[] = {
        // The Aadhaar front: rough box (37, 134, 300, 458).
        { &UID_WORKSPACE, 940, 674, Box { 20, 15, 250, 300 }, 100, { 55, 147, 289, 436 } },
        { &UID_WORKSPACE, 940, 674, Box { 0, 0, 263, 324 }, 100, { 37, 134, 300, 458 } },
        { &UID_WORKSPACE, 940, 674, std::nullopt, 0, { 37, 134, 300, 458 } },
        { &UID_WORKSPACE, 940, 674, Box { 20, 15, 250, 300 }, 240, { 37, 134, 300, 458 } }, // 240 is paper
        { &UID_WORKSPACE, 940, 674, Box { 20, 15, 250, 300 }, 239, { 55, 147, 289, 436 } }, // 239 is ink
        { &UID_WORKSPACE, 940, 674, Box { 20, 15, 250, 300 }, 0, { 55, 147, 289, 436 } }, // and so is black
        // A front so narrow that its rough box is one pixel wide still has that box: (0, 2, 1, 6).
        { &UID_WORKSPACE, 4, 10, std::nullopt, 0, { 0, 2, 1, 6 } },
        // The child front: rough box (57, 205, 433, 666).
        { &BAL_AADHAAR_WORKSPACE, 1446, 1026, Box { 10, 20, 300, 400 }, 90, { 65, 223, 359, 607 } },
        { &BAL_AADHAAR_WORKSPACE, 1446, 1026, Box { 1, 0, 375, 460 }, 90, { 57, 205, 433, 666 } },
        { &BAL_AADHAAR_WORKSPACE, 1446, 1026, Box { 10, 20, 300, 400 }, 240, { 57, 205, 433, 666 } }, // 240 is paper
        { &BAL_AADHAAR_WORKSPACE, 1446, 1026, Box { 10, 20, 300, 400 }, 239, { 65, 223, 359, 607 } }, // 239 is ink
    };
    for (const Case& c : cases) {
        imaging::Image front = front_with_ink(c.w, c.h, c.spec->photo, c.ink, c.grey);
        auto box = kestrolane::photo_box(front, c.spec->photo);
        ASSERT_TRUE(box.ok()) << box.message();
        EXPECT_EQ(*box, c.expected) << c.spec->title << " grey " << int(c.grey);
    }
    // Failure comes from the size, not from missing ink, which is why the sliver is black. At
    // three pixels wide the rough box's right edge, about 0.32 of the width, truncates to 0 and
    // leaves no width; at four it reaches 1, as in the narrow row above.
    imaging::Image sliver = imaging::new_image(3, 2, imaging::Mode::RGB, { 0, 0, 0, 255 });
    EXPECT_FALSE(kestrolane::photo_box(sliver, UID_WORKSPACE.photo).ok());
}

// The folder is dropped first and the cut applies to the name with its extension, so a long name
// loses its ".pdf" and a short one keeps it.
TEST(FileLabel, ShowsTheFirst25CharactersOfTheNameOnly)
{
    // Names come from the dialogs as UTF-8 and become paths through the one crossing.
    auto label = [](const std::string& name) { return kestrolane::file_label_text(util::path_from_utf8(name)); };
    EXPECT_EQ(label("/home/op/Downloads/EAadhaar_2024_0123456789_RAVI.pdf"), "EAadhaar_2024_0123456789_");
    EXPECT_EQ(label("/x/y/card.pdf"), "card.pdf");
    // Exactly 25 characters, 21 letters and the extension: the longest name that stays whole.
    EXPECT_EQ(label("/x/abcdefghijklmnopqrstu.pdf"), "abcdefghijklmnopqrstu.pdf");
    // Characters, not bytes: a Devanagari name is cut after its 25th code point.
    std::string name;
    for (int i = 0; i < 30; ++i)
        name += "क";
    // Each of these letters takes three bytes in UTF-8, so 25 of them are 75 bytes. A cut at 25
    // bytes would leave eight letters and a broken ninth.
    EXPECT_EQ(label("/x/" + name + ".pdf"), name.substr(0, 25 * 3));
    // The byte 0xFF cannot occur in UTF-8. It comes out as U+FFFD, the three bytes EF BF BD, so
    // the label is valid text.
    EXPECT_EQ(label("/x/card\xff.pdf"), "card\xEF\xBF\xBD.pdf");
}

TEST(TextSharpening, GivesRgbAndFactorOneLeavesTheImageAlone)
{
    imaging::Image grey = imaging::new_image(6, 5, imaging::Mode::L, { 90, 90, 90, 255 });
    // One brighter pixel gives the filter an edge to work on; a flat image would look the same
    // after sharpening.
    grey.pixel(2, 2)[0] = 200;
    imaging::Image sharpened = kestrolane::UIDWorkspace::enhance_document_text(grey);
    EXPECT_EQ(sharpened.mode(), imaging::Mode::RGB);
    EXPECT_EQ(sharpened.width(), 6);

    imaging::Image rgb = imaging::convert(grey, imaging::Mode::RGB);
    // Factors of 1.0 must change no byte, so the comparison covers the whole buffer. The input is
    // converted to RGB beforehand to give both buffers the same layout.
    imaging::Image same = kestrolane::enhance_document_text(rgb, 1.0, 1.0);
    EXPECT_EQ(std::vector<std::uint8_t>(same.data(), same.data() + same.byte_size()),
        std::vector<std::uint8_t>(rgb.data(), rgb.data() + rgb.byte_size()));
    imaging::Image stronger = kestrolane::enhance_document_text(rgb, 2.0, 1.08);
    // Sharpening pushes a pixel away from its neighbours, so the 200 among 90s has to grow
    // brighter.
    EXPECT_GT(stronger.pixel(2, 2)[0], 200);
}

TEST(TextSharpening, EachWorkspaceSharpensByItsOwnFactors)
{
    // A page of text-like strokes: every factor shows in it.
    imaging::Image page = imaging::new_image(24, 16, imaging::Mode::RGB, { 230, 228, 225, 255 });
    // Draws blocks three pixels wide and two high, stepping diagonally, in greys from 40 to 68 on
    // a light ground. The varied shades and many edges let small changes of either factor reach
    // the bytes.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            if ((x / 3 + y / 2) % 3 == 0)
                std::fill_n(page.pixel(x, y), 3, static_cast<std::uint8_t>(40 + 7 * (x % 5)));
    auto bytes = [](const imaging::Image& image) { return std::vector<std::uint8_t>(image.data(), image.data() + image.byte_size()); };
    struct Case {
        const char* workspace;
        imaging::Image (*sharpen)(const imaging::Image&);
        double sharpness, contrast;
    };
    // The child workspace sharpens every card it cuts by the factors of its table.
    imaging::Image (*child_card)(const imaging::Image&) = [](const imaging::Image& side) {
        // Reads the factors from the workspace's table at call time, so changing the table alone
        // is enough to fail the comparison with 2.0 and 1.08 below. The table must have a
        // sharpening entry, as it is dereferenced unchecked.
        const kestrolane::TextSharpening& factors = *BAL_AADHAAR_WORKSPACE.sharpening;
        return kestrolane::enhance_document_text(side, factors.sharpness, factors.contrast);
    };
    const Case cases[] = {
        { "A card", &kestrolane::UIDWorkspace::enhance_document_text, 2.5, 1.15 },
        { "MahaID", &kestrolane::MahaIDWorkspace::enhance_document_text, 2.0, 1.08 },
        { "child A card", child_card, 2.0, 1.08 },
    };
    for (const Case& c : cases) {
        const auto got = bytes(c.sharpen(page));
        EXPECT_EQ(got, bytes(kestrolane::enhance_document_text(page, c.sharpness, c.contrast))) << c.workspace;
        // Guards the test itself: if nearby factors gave the same bytes, the match above would
        // prove nothing. For the A card it tries 2.0 with 1.15, then 2.5 with 1.20 and with 1.10.
        for (auto [s, k] : { std::pair { c.sharpness - 0.5, c.contrast }, { c.sharpness, c.contrast + 0.05 }, { c.sharpness, c.contrast - 0.05 } })
            EXPECT_NE(got, bytes(kestrolane::enhance_document_text(page, s, k))) << c.workspace << ": the page tells " << s << " and " << k << " apart";
    }
}

// The fallback is all or nothing: a file with a usable front but no back yields both built-in
// boxes, never a mix of the two sources.
TEST(CropBoxFile, FallsBackToTheBuiltInBoxesUnlessEntryZeroIsWhole)
{
    pdf_fixtures::TempDir dir;
    const kestrolane::CropBoxes builtin = kestrolane::builtin_crop_boxes();
    EXPECT_EQ(builtin.front, (std::vector<double> { 197.0, 2293.0, 1200.0, 2931.0 }));
    EXPECT_EQ(builtin.back, (std::vector<double> { 1248.0, 2292.0, 2252.0, 2931.0 }));
    EXPECT_EQ(builtin.zoom, 4.0);
    struct Case {
        const char* content; // nullptr: no file
        kestrolane::CropBoxes expected;
    };
    // Whole means that front and back are both lists; their lengths are not checked, so [1.5, 2]
    // and [] are accepted and a caller cannot count on four numbers. A missing zoom becomes 4.0.
    // The last row is nested deeply and never closed, and must end in the fallback like other
    // malformed text.
    const Case cases[] = {
        { nullptr, builtin },
        { "{\"PAN\": {}}", builtin },
        { "{\"Aadhar Card\": {\"1\": {}}}", builtin },
        { "not json", builtin },
        { "{\"Aadhar Card\": {\"0\": {\"front\": [1, 2, 3, 4]}}}", builtin },
        { "{\"Aadhar Card\": {\"0\": {\"front\": 7, \"back\": [5, 6, 7, 8]}}}", builtin },
        { "{\"Aadhar Card\": {\"0\": {\"front\": [1, 2, 3, 4], \"back\": [5, 6, 7, 8]}}}", { { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, 4.0 } },
        { "{\"Aadhar Card\": {\"0\": {\"front\": [1.5, 2], \"back\": [], \"zoom\": 6}}}", { { 1.5, 2 }, {}, 6.0 } },
        { "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
            builtin },
    };
    int index = 0;
    for (const Case& c : cases) {
        // A fresh name per row keeps one row's content from reaching the next, and leaves the
        // first row with a file that really does not exist.
        auto file = dir / ("coords" + std::to_string(index++) + ".json");
        if (c.content)
            pdf_fixtures::write_file(file, c.content);
        EXPECT_EQ(kestrolane::read_crop_boxes(file), c.expected) << (c.content ? c.content : "(no file)");
    }
}

// The expected positions fit a dialog of 380 x 220: (1920 - 380) / 2 = 770 and (1080 - 220) / 2 =
// 430. Odd remainders round down, as (769 - 220) / 2 = 274.5 gives 274.
TEST(SecurityCheck, IsCentredByItsFixedSizeAndNeverOffTheScreen)
{
    EXPECT_EQ(kestrolane::security_check_position(1920, 1080), (kestrolane::DialogPosition { 770, 430 }));
    EXPECT_EQ(kestrolane::security_check_position(1366, 769), (kestrolane::DialogPosition { 493, 274 }));
    EXPECT_EQ(kestrolane::security_check_position(1365, 767), (kestrolane::DialogPosition { 492, 273 }));
    // Smaller than the dialog: its title bar stays on the screen.
    EXPECT_EQ(kestrolane::security_check_position(300, 200), (kestrolane::DialogPosition { 0, 0 }));
    // The optional third argument takes the place of a default, and the result must still be held
    // at 0 with it.
    EXPECT_EQ(kestrolane::security_check_position(300, 200, 230), (kestrolane::DialogPosition { 0, 0 }));
}

} // namespace
