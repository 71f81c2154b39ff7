// The target-size search of both resizers: the highest quality that fits at full size, else the
// largest copy of the same proportions down to the least size, every candidate measured, the file as
// written the one measured, and an honest answer when the target cannot be met. Expected values are
// found independently: every quality encoded in turn, sizes worked out by hand.
#include "doc_resize_studio/target_size_search.hpp"

#include "doc_resize_studio/doc_export.hpp"
#include "photo_fixtures.hpp"

#include <gtest/gtest.h>

#include "test_output.hpp"

#include <filesystem>

namespace {

using namespace doc_resize;
using imaging::Size;
using photo_fixtures::noise;

std::filesystem::path output_dir()
{
    return testing_support::test_output_folder("target_search");
}

std::size_t jpeg_bytes(const imaging::Image& image, int quality)
{
    return imaging::encode_jpeg(image, target_jpeg_options(quality, 300)).value().size();
}

TEST(TargetSearch, ShrinksKeepTheProportionsWithTheSmallerSideAtTheLeast)
{
    struct Case {
        Size size;
        int side;
        Size expected;
    };
    const Case cases[] = {
        { { 413, 531 }, 80, { 80, 103 } },    // 531 × 80 / 413 = 102.9
        { { 2480, 3508 }, 80, { 80, 113 } },  // an A4 page: 113.2
        { { 709, 236 }, 80, { 240, 80 } },    // a signature, wider than high: 240.3
        { { 600, 600 }, 540, { 540, 540 } },
        { { 413, 531 }, 413, { 413, 531 } },  // its own smaller side: itself
        { { 413, 531 }, 500, { 413, 531 } },  // never enlarged
    };
    for (const auto& c : cases)
        EXPECT_EQ(proportional_size(c.size, c.side), c.expected) << c.size.width << " × " << c.size.height << " at " << c.side;
    // A picture whose smaller side is at or under the least already is never shrunk, nor stretched.
    EXPECT_EQ(least_size({ 50, 3000 }, PHOTO_SIGNATURE_SEARCH), (Size { 50, 3000 }));
    EXPECT_EQ(least_size({ 100, 50 }, DOC_EXPORT_SEARCH), (Size { 100, 50 }));
    EXPECT_EQ(least_size({ 1200, 900 }, DOC_EXPORT_SEARCH), (Size { 107, 80 }));
}

// At full size the search ends at the highest quality whose file fits, the same one that trying every
// quality from the top finds.
TEST(TargetSearch, QualityAloneMeetsATargetAtFullSizeAtTheHighestQualityThatFits)
{
    // A photo packs into a fraction of a byte a pixel, noise into more than one: the search takes the
    // two ends of the range at once for small targets and one after the other for large ones.
    const imaging::Image photo = photo_fixtures::textured_photo(400, 300), grain = noise(160, 120);
    for (const imaging::Image* image : { &photo, &grain }) {
        const Size full { image->width(), image->height() };
        std::vector<std::size_t> at(101);
        for (int q = 42; q <= 92; ++q)
            at[q] = jpeg_bytes(*image, q);
        const auto highest_fitting = [&](std::size_t target) {
            for (int q = 92; q >= 42; --q)
                if (at[q] <= target)
                    return q;
            return 0;
        };
        for (std::size_t target : { at[92] + 500, at[92], at[88] - 1, at[62], at[62] - 1, (at[75] + at[74]) / 2, at[47], at[42] }) {
            auto result = search_target_size(*image, TargetFormat::Jpeg, static_cast<std::int64_t>(target), 92, 300, PHOTO_SIGNATURE_SEARCH);
            ASSERT_TRUE(result.ok()) << target;
            EXPECT_TRUE(result->met) << target;
            EXPECT_EQ(result->size, full) << target;
            EXPECT_EQ(result->quality, highest_fitting(target)) << full.width << " wide, " << target << " bytes";
            EXPECT_EQ(result->encoded.size(), at[result->quality]) << target << ": the bytes to write are those measured";
            EXPECT_LE(result->encoded.size(), target);
            // Estimated on the line the bytes follow, the search closes in within a few encodings (a
            // pair a round), where stepping one quality at a time from the top takes up to 51.
            EXPECT_LE(result->tries.size(), 8u) << full.width << " wide, " << target << " bytes";
        }
    }
    // The document resizer's top is the smaller of 95 and its own quality.
    auto top = search_target_size(photo, TargetFormat::Jpeg, 1 << 30, 92, 300, DOC_EXPORT_SEARCH);
    ASSERT_TRUE(top.ok());
    EXPECT_EQ(top->quality, 92);
    EXPECT_EQ(top->tries.size(), 1u);

    // A PNG has no quality: one that fits whole is encoded once, and its quality reads 0. Two flat
    // halves pack into a few hundred bytes, under half a byte a pixel, where a JPEG's two ends would
    // be measured at once.
    const imaging::Image flat = photo_fixtures::halves(400, 300);
    for (const TargetSearchSteps* steps : { &PHOTO_SIGNATURE_SEARCH, &DOC_EXPORT_SEARCH }) {
        auto png = search_target_size(flat, TargetFormat::Png, 50'000, 92, 300, *steps);
        ASSERT_TRUE(png.ok());
        EXPECT_TRUE(png->met);
        EXPECT_EQ(png->size, (Size { 400, 300 }));
        EXPECT_EQ(png->quality, 0);
        ASSERT_EQ(png->tries.size(), 1u);
        EXPECT_EQ(png->tries[0].quality, 0);
        EXPECT_EQ(png->encoded, imaging::encode_png(flat, target_png_options(300)).value());
    }
}

// A target under the full size's lowest quality is met by shrinking at that quality, to a size close to
// the largest that fits: one a few per cent larger (made independently, by the library's own resize)
// misses.
TEST(TargetSearch, ATargetBeyondTheQualitiesIsMetByTheLargestShrinkThatFits)
{
    struct Case {
        const char* what;
        imaging::Image image;
        TargetFormat format;
        std::int64_t target;
        const TargetSearchSteps& steps;
    };
    const Case cases[] = {
        { "photo JPEG", photo_fixtures::textured_photo(900, 1200), TargetFormat::Jpeg, 30 * 1024, PHOTO_SIGNATURE_SEARCH },
        { "signature PNG", photo_fixtures::textured_photo(709, 236), TargetFormat::Png, 60 * 1024, PHOTO_SIGNATURE_SEARCH },
        { "page JPEG, measured first as a copy", photo_fixtures::textured_photo(1800, 2400), TargetFormat::Jpeg, 60 * 1024, DOC_EXPORT_SEARCH },
        { "page PNG, measured first as a copy", photo_fixtures::textured_photo(1800, 2400), TargetFormat::Png, 200 * 1024, DOC_EXPORT_SEARCH },
    };
    for (const auto& c : cases) {
        const Size full { c.image.width(), c.image.height() };
        const int lowest = c.format == TargetFormat::Jpeg ? c.steps.lowest_quality : 0;
        if (c.format == TargetFormat::Jpeg) {
            ASSERT_GT(static_cast<std::int64_t>(jpeg_bytes(c.image, lowest)), c.target) << c.what << ": quality alone would do";
        }
        auto result = search_target_size(c.image, c.format, c.target, 92, 300, c.steps);
        ASSERT_TRUE(result.ok()) << c.what;
        EXPECT_TRUE(result->met) << c.what;
        EXPECT_LE(static_cast<std::int64_t>(result->encoded.size()), c.target) << c.what;
        EXPECT_EQ(result->quality, lowest) << c.what << ": the quality goes to its floor before the image shrinks";
        const int side = std::min(result->size.width, result->size.height);
        EXPECT_EQ(result->size, proportional_size(full, side)) << c.what << ": the proportions are kept";
        EXPECT_LT(side, std::min(full.width, full.height)) << c.what;
        const Size larger = proportional_size(full, side + std::max(4, side * 6 / 100));
        auto bigger = imaging::resize(c.image, larger.width, larger.height);
        ASSERT_TRUE(bigger.ok());
        const std::size_t bigger_bytes = c.format == TargetFormat::Jpeg ? jpeg_bytes(*bigger, lowest)
                                                                          : imaging::encode_png(*bigger, target_png_options(300))->size();
        EXPECT_GT(static_cast<std::int64_t>(bigger_bytes), c.target) << c.what << ": " << side << " is far under the largest that fits";
        auto decoded = imaging::decode(result->encoded);
        ASSERT_TRUE(decoded.ok()) << c.what;
        EXPECT_EQ((Size { decoded->width(), decoded->height() }), result->size) << c.what;
        EXPECT_EQ(c.image.width(), full.width) << "the input is untouched";
    }
}

TEST(TargetSearch, AnUnreachableTargetEndsAtTheLeastSizeInTheSameProportions)
{
    struct Case {
        const char* what;
        imaging::Image image;
        TargetFormat format;
        const TargetSearchSteps& steps;
        Size least;
        int quality;
    };
    const Case cases[] = {
        { "passport photo JPEG", noise(413, 531), TargetFormat::Jpeg, PHOTO_SIGNATURE_SEARCH, { 80, 103 }, 42 },
        { "signature PNG", noise(709, 236), TargetFormat::Png, PHOTO_SIGNATURE_SEARCH, { 240, 80 }, 0 },
        { "page JPEG", noise(1240, 1754), TargetFormat::Jpeg, DOC_EXPORT_SEARCH, { 80, 113 }, 43 },
        { "a side under the least: as it is", noise(100, 50), TargetFormat::Png, PHOTO_SIGNATURE_SEARCH, { 100, 50 }, 0 },
    };
    for (const auto& c : cases) {
        // Smaller than any JPEG's headers; a PNG of noise stays over a KB.
        auto result = search_target_size(c.image, c.format, c.format == TargetFormat::Jpeg ? 200 : 1024, 92, 300, c.steps);
        ASSERT_TRUE(result.ok()) << c.what;
        EXPECT_FALSE(result->met) << c.what;
        EXPECT_EQ(result->size, c.least) << c.what;
        EXPECT_EQ(result->quality, c.quality) << c.what;
        ASSERT_FALSE(result->tries.empty());
        EXPECT_EQ(result->tries.back().size, c.least) << c.what << ": handed back as measured";
        EXPECT_EQ(result->tries.back().bytes, result->encoded.size()) << c.what;
    }
}

// A large image whose reduced copy already misses is never encoded in full: its full-size file could
// only be larger. One whose target is generous is still written whole at the highest quality.
TEST(TargetSearch, ALargeImageIsMeasuredFirstAsAReducedCopy)
{
    const auto page = noise(1800, 1500);
    auto small_target = search_target_size(page, TargetFormat::Png, 100 * 1024, 92, 300, DOC_EXPORT_SEARCH);
    ASSERT_TRUE(small_target.ok());
    EXPECT_TRUE(small_target->met);
    for (const SearchTry& t : small_target->tries)
        EXPECT_FALSE(t.size == (Size { 1800, 1500 })) << "the whole page was encoded";

    auto generous = search_target_size(page, TargetFormat::Jpeg, 64 << 20, 92, 300, DOC_EXPORT_SEARCH);
    ASSERT_TRUE(generous.ok());
    EXPECT_TRUE(generous->met);
    EXPECT_EQ(generous->size, (Size { 1800, 1500 }));
    EXPECT_EQ(generous->quality, 92);
}

// A strong reduction of a box is computed from the whole picture without a copy of the box; it shows
// the box as cutting it and resizing the cut does (by the library's own resize), within a few levels.
TEST(TargetSearch, APartResampledInPlaceShowsTheBoxAsACutWould)
{
    const auto picture = photo_fixtures::textured_photo(2400, 3000);
    for (const imaging::Box box : { imaging::Box { 300, 200, 2100, 2514 }, imaging::Box { 0, 0, 2400, 3000 }, imaging::Box { 1000, 700, 1600, 1472 } }) {
        const Size size { 295, 379 };
        auto part = resampled_part(picture, box, size);
        ASSERT_TRUE(part.ok()) << part.message();
        ASSERT_EQ((Size { part->width(), part->height() }), size);
        auto cut = imaging::crop(picture, box);
        ASSERT_TRUE(cut.ok());
        auto expected = imaging::resize(*cut, size.width, size.height);
        ASSERT_TRUE(expected.ok());
        double difference = 0;
        for (std::size_t i = 0; i < part->byte_size(); ++i)
            difference += std::abs(int(part->data()[i]) - int(expected->data()[i]));
        EXPECT_LT(difference / part->byte_size(), 3.0) << box.left << "," << box.top << ": the part is not the box";
    }
}

// A strip one pixel high or wide is an output like any other; only a side of nothing is refused.
TEST(TargetSearch, AOnePixelStripIsResampledAndAnEmptySideRefused)
{
    const auto picture = photo_fixtures::textured_photo(120, 90);
    const struct {
        imaging::Box box;
        Size size;
        bool ok;
    } cases[] = {
        { { 0, 0, 120, 90 }, { 40, 1 }, true }, { { 10, 10, 50, 20 }, { 1, 30 }, true }, { { 0, 0, 120, 90 }, { 1, 1 }, true },
        { { 10, 10, 11, 50 }, { 1, 40 }, true }, { { 10, 10, 50, 11 }, { 40, 1 }, true }, // a box one pixel across
        { { 0, 0, 120, 90 }, { 40, 0 }, false }, { { 0, 0, 120, 90 }, { 0, 40 }, false }, { { 5, 5, 5, 50 }, { 10, 10 }, false },
    };
    for (const auto& c : cases) {
        auto part = resampled_part(picture, c.box, c.size);
        ASSERT_EQ(part.ok(), c.ok) << c.size.width << " × " << c.size.height;
        if (c.ok) {
            EXPECT_EQ((Size { part->width(), part->height() }), c.size);
        }
    }
}

TEST(TargetSearch, FileSizesReadInKilobytesUnderAMegabyte)
{
    EXPECT_EQ(file_size_text(0), "0.0 KB");
    EXPECT_EQ(file_size_text(102400), "100.0 KB");
    EXPECT_EQ(file_size_text(1048575), "1024.0 KB");
    EXPECT_EQ(file_size_text(1048576), "1.00 MB");
    EXPECT_EQ(file_size_text(5347738), "5.10 MB");
    EXPECT_EQ(file_size_text(10485760), "10.00 MB");
}

TEST(TargetSearch, TheWrittenFileIsTheMeasuredOneDpiIncluded)
{
    const auto dir = output_dir();
    struct Case {
        const char* name;
        TargetFormat format;
        std::int64_t target;
        bool met;
    };
    const Case cases[] = {
        { "fits.jpg", TargetFormat::Jpeg, 40 * 1024, true },
        { "fits.png", TargetFormat::Png, 40 * 1024, true },
        { "never.png", TargetFormat::Png, 1024, false },
    };
    const auto image = noise(400, 300);
    for (const auto& c : cases) {
        const std::string path = (dir / c.name).string();
        auto searched = search_target_size(image, c.format, c.target, 92, 300, PHOTO_SIGNATURE_SEARCH);
        auto saved = save_with_target(image, path, c.format, 300, c.target, 92, PHOTO_SIGNATURE_SEARCH);
        ASSERT_TRUE(saved.ok()) << c.name << ": " << saved.message();
        const auto bytes = photo_fixtures::read_bytes(path);
        EXPECT_EQ(bytes, searched->encoded) << c.name;
        EXPECT_EQ(saved->bytes, bytes.size()) << c.name;
        EXPECT_EQ(saved->over_target(), !c.met) << c.name;
        if (c.met)
            EXPECT_LE(static_cast<std::int64_t>(bytes.size()), c.target) << c.name;
        else
            EXPECT_EQ(saved->size, (Size { 107, 80 })) << c.name;
        auto decoded = imaging::decode(bytes);
        ASSERT_TRUE(decoded.ok()) << c.name;
        EXPECT_EQ((Size { decoded->width(), decoded->height() }), saved->size) << c.name;
        EXPECT_NEAR(imaging::read_resolution(bytes)->x_dpi, 300, 0.5) << c.name;
    }
    EXPECT_EQ(target_missed_text({ 80, 80 }, 12700, 1024),
        "The file could not be brought under the target size of 1.0 KB.\nIt was saved at the smallest size reached: 80 × 80px, 12.4 KB.");
    EXPECT_EQ(shrunk_to_meet_text({ 81, 105 }, { 413, 531 }), "\nTo meet the target size it was saved at 81 × 105px (asked for 413 × 531px).");
    EXPECT_EQ(shrunk_to_meet_text({ 413, 531 }, { 413, 531 }), "");
}

TEST(TargetSearch, ADpiTheFileCannotCarryIsRefusedByNameBeforeAnythingIsWritten)
{
    const auto dir = output_dir();
    for (int dpi : { 0, -20, 65536, 70000 }) {
        const std::string path = (dir / ("dpi" + std::to_string(dpi) + ".jpg")).string();
        std::filesystem::remove(path);
        auto saved = save_with_target(noise(40, 40), path, TargetFormat::Jpeg, dpi, std::nullopt, 92, PHOTO_SIGNATURE_SEARCH);
        ASSERT_FALSE(saved.ok()) << dpi;
        EXPECT_EQ(saved.message(), "The DPI must be a whole number from 1 to 65535, not " + std::to_string(dpi) + ".");
        EXPECT_FALSE(std::filesystem::exists(path)) << dpi;
    }
}

// The document resizer's export once wrote 282 KB for 50, 100 and 200 KB targets alike and called it a
// success: its quality steps used up its tries before any shrink.
TEST(DocExportTarget, TargetsBeyondTheQualityStepsAreMetByShrinking)
{
    const auto dir = output_dir();
    const auto page = noise(1200, 900);
    for (std::int64_t kb : { 50, 100, 200 }) {
        const std::string path = (dir / ("doc_" + std::to_string(kb) + ".jpg")).string();
        auto saved = save_jpeg(page, path, 300, kb * 1024, 92);
        ASSERT_TRUE(saved.ok()) << kb;
        EXPECT_FALSE(saved->over_target()) << kb;
        EXPECT_LE(photo_fixtures::read_bytes(path).size(), static_cast<std::size_t>(kb * 1024)) << kb;
        EXPECT_LT(saved->size.width, 1200) << kb << " KB needs a smaller page";
        EXPECT_EQ(saved->size, proportional_size({ 1200, 900 }, saved->size.height)) << kb;
    }
    auto never = save_png(page, (dir / "doc_never.png").string(), 300, 1024);
    ASSERT_TRUE(never.ok());
    EXPECT_TRUE(never->over_target());
    EXPECT_EQ(never->size, (Size { 107, 80 }));
}

} // namespace
