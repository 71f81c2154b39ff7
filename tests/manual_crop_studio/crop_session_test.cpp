// The crop session without a window: pages, the page shown, the three crops and their boxes.
#include "../pdf/pdf_fixtures.hpp"
#include "imaging/geometry.hpp"
#include "manual_crop_studio/crop_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace manual_crop;

namespace {

// A white page with a dark card in its upper half and nothing printed in its lower half.
imaging::Image page_with_card(int width = 400, int height = 600, std::uint8_t shade = 40)
{
    // On the default 400 × 600 page the card is 200 × 200 with its corner at (100, 50), which is
    // exactly the CARD box below. Changing these fractions means changing CARD as well.
    imaging::Image page = imaging::new_image(width, height, imaging::Mode::RGB, { 255, 255, 255 });
    imaging::Image card = imaging::new_image(width / 2, height / 3, imaging::Mode::RGB, { shade, shade, static_cast<std::uint8_t>(shade + 60) });
    imaging::paste(page, card, width / 4, height / 12);
    return page;
}

// Each page's card has its own red value, 20 for the first, 60 for the second and 100 for the
// third, so one pixel tells which page is shown. Up to five pages work: the fifth has 180 and a
// blue of 240, while a sixth would run past 255.
pdf::PageCache pages(int count)
{
    std::vector<imaging::Image> list;
    for (int i = 0; i < count; ++i)
        list.push_back(page_with_card(400, 600, static_cast<std::uint8_t>(20 + 40 * i)));
    // The cache is built from finished pictures, so these tests need no PDF and no drawing.
    return pdf::PageCache(std::move(list));
}

// A box is left, top, right, bottom, with right and bottom just outside it, so this one is 300 −
// 100 = 200 wide.
constexpr imaging::Box CARD { 100, 50, 300, 250 };
// Starts at row 400, well under the card's lower edge at 250, so it holds nothing but white.
constexpr imaging::Box BLANK { 50, 400, 350, 580 };

} // namespace

TEST(CropSession, ALoadShowsTheFirstPageAndDropsTheOldCrops)
{
    CropSession session;
    EXPECT_EQ(*session.install("/tmp/a.pdf", pages(1)), "Loaded successfully • 1 page(s) ready.");
    ASSERT_TRUE(session.store(CropMode::Front, CARD).ok());
    // The crop stored above belongs to the first document. The checks that follow make sure it
    // does not survive into the second one.
    EXPECT_EQ(*session.install("/tmp/b.pdf", pages(3)), "Loaded successfully • 3 page(s) ready.");
    EXPECT_EQ(session.page_index(), 0);
    EXPECT_FALSE(session.any_crop());
    EXPECT_TRUE(session.boxes().empty());
}

TEST(CropSession, APageChangeDropsEveryCropAndAMissingPageChangesNothing)
{
    CropSession session;
    ASSERT_TRUE(session.install("/tmp/b.pdf", pages(3)).ok());
    ASSERT_TRUE(session.store(CropMode::Front, CARD).ok());
    // The index counts from 0 and the message from 1: with three pages the last index is 2, and
    // index 3 is reported as page 4.
    EXPECT_EQ(session.select_page(3).message(), "Page 4 does not exist.");
    EXPECT_FALSE(session.select_page(-1).ok());
    // Checked after both refusals and before the page really changes, because the successful
    // change is what drops the crops.
    EXPECT_TRUE(session.crop(CropMode::Front));
    EXPECT_TRUE(session.select_page(1).ok());
    EXPECT_FALSE(session.any_crop());
    EXPECT_EQ(session.page_index(), 1);
    // Column 200, row 150 is the middle of the card, where the second page's red is 20 + 40 = 60.
    EXPECT_EQ(session.source()->pixel(200, 150)[0], 60) << "the second page's card";
}

TEST(CropSession, ACropIsAnIndependentCopyOfItsBox)
{
    CropSession session;
    ASSERT_TRUE(session.install("/tmp/a.png", pages(1)).ok());
    auto stored = session.store(CropMode::Back, CARD);
    ASSERT_TRUE(stored.ok()) << stored.message();
    EXPECT_EQ(*stored, "Selected BACK side.");
    EXPECT_TRUE(session.any_crop());
    const imaging::Image* back = session.crop(CropMode::Back);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 200);
    EXPECT_EQ(back->height(), 200);
    // Two buffers, so a crop does not depend on the page picture it was cut from.
    EXPECT_NE(back->data(), session.source()->data());
}

TEST(CropSession, RefusedSelectionsKeepTheEarlierCrop)
{
    CropSession session;
    ASSERT_TRUE(session.install("/tmp/a.png", pages(1)).ok());
    ASSERT_TRUE(session.store(CropMode::Front, CARD).ok());
    // The first box is 129 − 100 = 29 pixels wide, which is under the least width. Boxes that
    // leave the page get the same text as small ones, while a box of sufficient size without ink
    // has a text of its own.
    struct Case {
        imaging::Box box;
        const char* text;
    } cases[] = {
        { { 100, 50, 129, 250 }, TOO_SMALL_TEXT },
        { { 100, 50, 500, 250 }, TOO_SMALL_TEXT }, // leaves the page
        { { -1, 50, 200, 250 }, TOO_SMALL_TEXT },  // by one pixel on each side
        { { 100, -1, 300, 250 }, TOO_SMALL_TEXT },
        { { 100, 50, 401, 250 }, TOO_SMALL_TEXT },
        { { 100, 50, 300, 601 }, TOO_SMALL_TEXT },
        { BLANK, NO_INK_TEXT },                    // blank paper never becomes a card side
    };
    for (const Case& c : cases) {
        auto stored = session.store(CropMode::Front, c.box);
        ASSERT_FALSE(stored.ok());
        EXPECT_EQ(stored.message(), c.text);
    }
    // No refusal added a box or touched the one stored before the loop.
    ASSERT_EQ(session.boxes().size(), 1u);
    EXPECT_EQ(session.boxes()[0].second, CARD);
    // A drag past the page's edges stops at them: the whole page is a box like any other.
    const imaging::Box whole { 0, 0, 400, 600 };
    // A right edge of 400 on a page 400 wide is allowed because the edge lies outside the box; 401
    // was refused above.
    ASSERT_TRUE(session.store(CropMode::Front, whole).ok());
    EXPECT_EQ(session.boxes()[0].second, whole);
}

TEST(CropSession, BoxesKeepTheirFirstPlaceWhenReplaced)
{
    CropSession session;
    ASSERT_TRUE(session.install("/tmp/a.png", pages(1)).ok());
    ASSERT_TRUE(session.store(CropMode::Photo, CARD).ok());
    ASSERT_TRUE(session.store(CropMode::Front, CARD).ok());
    const imaging::Box again { 110, 60, 290, 240 };
    // Storing a mode again changes its box where it stands. Had the old entry been removed and a
    // new one added at the end, Front would now come first.
    ASSERT_TRUE(session.store(CropMode::Photo, again).ok());
    ASSERT_EQ(session.boxes().size(), 2u);
    EXPECT_EQ(session.boxes()[0].first, CropMode::Photo);
    EXPECT_EQ(session.boxes()[0].second, again);
    EXPECT_EQ(session.clear(CropMode::Photo), "Cleared PHOTO selection.");
    // Nothing was stored for the back, yet clearing it gives the usual text and leaves the other
    // boxes alone.
    EXPECT_EQ(session.clear(CropMode::Back), "Cleared BACK selection.");
    ASSERT_EQ(session.boxes().size(), 1u);
    EXPECT_EQ(session.boxes()[0].first, CropMode::Front);
}

TEST(CropSession, ThePairIsCopiedAndNeedsBothSides)
{
    CropSession session;
    ASSERT_TRUE(session.install("/tmp/a.png", pages(1)).ok());
    ASSERT_TRUE(session.store(CropMode::Front, CARD).ok());
    EXPECT_FALSE(session.pair_copy());
    // A width of 280 − 120 = 160, unlike the front's 200, so swapped sides would show in the
    // checks below.
    ASSERT_TRUE(session.store(CropMode::Back, { 120, 60, 280, 240 }).ok());
    auto pair = session.pair_copy();
    ASSERT_TRUE(pair);
    // The session's crops go before the pair is measured, so the pair has to hold pictures of its
    // own and not refer to the session's.
    session.clear_all();
    EXPECT_EQ(pair->front.width(), 200);
    EXPECT_EQ(pair->back.width(), 160);
    EXPECT_TRUE(session.loaded()) << "the pages outlive the crops";
}

TEST(CropSession, TheEnhancedPhotoReplacesThePhotoInRgbAndKeepsItsBox)
{
    CropSession session;
    ASSERT_TRUE(session.install("/tmp/a.png", pages(1)).ok());
    ASSERT_TRUE(session.store(CropMode::Photo, CARD).ok());
    // The new photo is greyscale and 20 × 30, neither the mode nor the size of the crop it
    // replaces. It is converted to RGB, and the box still records where on the page the photo came
    // from.
    EXPECT_EQ(session.replace_photo(imaging::new_image(20, 30, imaging::Mode::L, { 9, 9, 9 })), ENHANCED_TEXT);
    ASSERT_TRUE(session.crop(CropMode::Photo));
    EXPECT_EQ(session.crop(CropMode::Photo)->mode(), imaging::Mode::RGB);
    EXPECT_EQ(session.boxes().size(), 1u);
}

TEST(CropSession, AFittedCropIsMadeOnceAndGoesWithItsCrop)
{
    CropSession session;
    ASSERT_TRUE(session.install("/tmp/a.pdf", pages(1)).ok());
    EXPECT_FALSE(session.fitted(CropMode::Front, { 50, 40 }).ok()) << "no crop yet";
    ASSERT_TRUE(session.store(CropMode::Front, CARD).ok());
    auto first = session.fitted(CropMode::Front, { 50, 40 });
    ASSERT_TRUE(first.ok());
    // The 200 × 200 crop fits a 50 × 40 box by the smaller of 50 / 200 and 40 / 200, which is 0.2,
    // giving 40 × 40.
    EXPECT_EQ((imaging::Size { (*first)->width(), (*first)->height() }), (imaging::Size { 40, 40 }));
    // Pointers are compared here, not pixels: the second call must return the very picture the
    // first one made.
    EXPECT_EQ(*session.fitted(CropMode::Front, { 50, 40 }), *first) << "the same box again is not made again";
    // A new crop of the mode has views of its own.
    ASSERT_TRUE(session.store(CropMode::Front, { 100, 50, 300, 150 }).ok());
    // The same box asked for again must not bring back the earlier view. The crop is now 200 ×
    // 100, so the width decides: 50 / 200 = 0.25 gives 50 × 25.
    auto second = session.fitted(CropMode::Front, { 50, 40 });
    ASSERT_TRUE(second.ok());
    EXPECT_EQ((imaging::Size { (*second)->width(), (*second)->height() }), (imaging::Size { 50, 25 }));
    session.clear(CropMode::Front);
    EXPECT_FALSE(session.fitted(CropMode::Front, { 50, 40 }).ok());
}

TEST(CropSession, TheEnhancedPhotoComesWithTheViewsItWasHandedBackWith)
{
    CropSession session;
    ASSERT_TRUE(session.install("/tmp/a.pdf", pages(1)).ok());
    ASSERT_TRUE(session.store(CropMode::Photo, CARD).ok());
    imaging::Image enhanced = imaging::new_image(200, 200, imaging::Mode::RGB, { 10, 200, 30 });
    // Made while the enhanced photo is still whole, as it is moved away below. The views come back
    // in the order of the boxes, so the first is the one for 50 × 40.
    std::vector<FittedView> views = fitted_views(enhanced, { { 50, 40 }, { 30, 30 } });
    ASSERT_EQ(views.size(), 2u);
    // Remembered before the move. Moving a vector hands over its elements where they are, so the
    // pixels keep this address and can be recognised later.
    const std::uint8_t* handed = views[0].image.data();
    session.replace_photo(std::move(enhanced), std::move(views));
    auto shown = session.fitted(CropMode::Photo, { 50, 40 });
    ASSERT_TRUE(shown.ok());
    EXPECT_EQ((*shown)->data(), handed) << "the handed view is shown, not made again";
    EXPECT_EQ((*shown)->pixel(20, 20)[1], 200);
}

TEST(CropSession, AFittedViewIsTheLibraryFitWithinItsRounding)
{
    // A page-sized photo with detail reduced strongly (as the previews do) and a small crop enlarged.
    // Reducing is the imaging layer's own Lanczos, which comes within two levels of the library's on
    // a photo (its rounding, lanczos_test); enlarging is the same loops as the library fit's.
    imaging::Image photo(2400, 1800, imaging::Mode::RGB);
    // Each channel tests the reduction differently: red climbs and wraps at 256, green jumps
    // between 20 and 230 every ten columns, and blue rises smoothly from 0 in the top row to 1799
    // × 255 / 1799 = 255 in the last.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            std::uint8_t* p = photo.pixel(x, y);
            p[0] = static_cast<std::uint8_t>((x * 13 + y * 7) % 256);
            p[1] = static_cast<std::uint8_t>(x / 10 % 2 ? 230 : 20);
            p[2] = static_cast<std::uint8_t>(y * 255 / 1799);
        }
    imaging::Image small = imaging::new_image(60, 40, imaging::Mode::RGB, { 90, 120, 150 });
    // The photo is reduced in both its boxes, to 105 and 155 rows, while the 60 × 40 picture is
    // enlarged by 105 / 40 = 2.625.
    for (const auto& [image, box] : { std::pair { &photo, imaging::Size { 225, 105 } }, { &photo, { 450, 155 } }, { &small, { 225, 105 } } }) {
        auto ours = fit_view(*image, box);
        auto library = imaging::contain(*image, box.width, box.height);
        ASSERT_TRUE(ours.ok() && library.ok());
        ASSERT_EQ(ours->width(), library->width());
        ASSERT_EQ(ours->height(), library->height());
        int worst = 0;
        // The sizes are known to agree by now, so one index runs through both pictures byte by
        // byte.
        for (std::size_t i = 0; i < ours->byte_size(); ++i)
            worst = std::max(worst, std::abs(ours->data()[i] - library->data()[i]));
        // The enlarged picture must match exactly; only the two reductions are allowed two levels.
        EXPECT_LE(worst, image == &small ? 0 : 2) << box.width << " x " << box.height;
    }
    EXPECT_FALSE(fit_view(photo, { 0, 10 }).ok());
    EXPECT_FALSE(fit_view(photo, { 10, 0 }).ok());
    // The least box is one pixel either way.
    for (const imaging::Size box : { imaging::Size { 1, 40 }, imaging::Size { 60, 1 } }) {
        auto thin = fit_view(small, box);
        ASSERT_TRUE(thin.ok()) << box.width << " x " << box.height;
        EXPECT_EQ(thin->pixel(0, 0)[2], 150);
    }
}

TEST(CropSession, ModesAreNamedAsTheWindowShowsThem)
{
    EXPECT_EQ(mode_status(CropMode::Photo), "Mode: PHOTO — Please select the area on the document.");
    EXPECT_EQ(parse_mode("back"), CropMode::Back);
    // A word that is not known falls back to Photo instead of failing.
    EXPECT_EQ(parse_mode("anything"), CropMode::Photo);
    EXPECT_STREQ(mode_colour(CropMode::Front), "#2563eb");
}

TEST(CropSession, ADocumentWhoseFirstPageCannotBeDrawnLeavesTheOneShownBefore)
{
    pdf_fixtures::TempDir dir;
    pdf_fixtures::Page inked;
    inked.media_box = { 0, 0, 200, 300 };
    inked.fills.push_back({ { 20, 20, 150, 100 }, 0.1, 0.2, 0.6 });
    // The replaced text keeps its length, so the file still opens and the damage shows only when
    // the page is drawn.
    pdf_fixtures::write_file(dir / "broken.pdf", pdf_fixtures::damage::replaced(pdf_fixtures::build_pdf({ inked }), " re f\n", " re }\n"));
    auto document = pdf::Document::open(dir / "broken.pdf", std::nullopt);
    ASSERT_TRUE(document.ok()) << document.message();

    CropSession session;
    ASSERT_TRUE(session.install("/tmp/a.pdf", pages(2)).ok());
    // The second page and a stored crop make a state that a session reset to its start could not
    // imitate.
    ASSERT_TRUE(session.select_page(1).ok());
    ASSERT_TRUE(session.store(CropMode::Front, CARD).ok());
    // This cache holds a document, not finished pictures like those from pages(), so drawing the
    // first page can fail and the error comes back through install.
    auto installed = session.install((dir / "broken.pdf").string(),
        pdf::PageCache(std::move(document).value(), [](pdf::PageSize) { return 1.0; }, std::size_t { 1 } << 24));
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.message().rfind("Page 1 render failed: ", 0), 0u) << installed.message();
    // From here each part of the earlier state is checked by itself, since a half-done install
    // could keep the path and still lose the page or the crop.
    EXPECT_EQ(session.path(), std::optional<std::string>("/tmp/a.pdf"));
    EXPECT_EQ(session.page_count(), 2);
    EXPECT_EQ(session.page_index(), 1);
    EXPECT_EQ(session.source()->pixel(200, 150)[0], 60) << "the second page's card";
    EXPECT_TRUE(session.crop(CropMode::Front));
}
