// The target-size search of both resizers: each one's steps, every candidate measured, the file as
// written no larger than what was measured, and an honest answer when the target cannot be met.
#include "doc_resize_studio/target_size_search.hpp"

#include "doc_resize_studio/doc_export.hpp"
#include "photo_fixtures.hpp"

#include <gtest/gtest.h>

#include "test_output.hpp"

#include <filesystem>

namespace {

using namespace doc_resize;
using photo_fixtures::noise;
using imaging::Size;

std::filesystem::path output_dir()
{
    return testing_support::test_output_folder("target_search");
}

std::vector<int> qualities(const TargetSearchResult& result)
{
    std::vector<int> found;
    for (const SearchTry& t : result.tries)
        found.push_back(t.quality);
    return found;
}

std::vector<Size> sizes(const TargetSearchResult& result)
{
    std::vector<Size> found;
    for (const SearchTry& t : result.tries)
        if (found.empty() || !(found.back() == t.size))
            found.push_back(t.size);
    return found;
}

TEST(TargetSearch, EachResizerKeepsItsOwnSteps)
{
    struct Case {
        const char* what;
        const TargetSearchSteps& steps;
        int quality;
        std::vector<int> first_qualities;
        Size first_shrink;
    };
    const Case cases[] = {
        { "photo / signature", PHOTO_SIGNATURE_SEARCH, 92, { 92, 87, 82, 77, 72, 67, 62, 57, 52, 47, 42, 42 }, { 540, 540 } },
        { "document", DOC_EXPORT_SEARCH, 92, { 92, 85, 78, 71, 64, 57, 50, 43, 43 }, { 528, 528 } },
    };
    const auto image = noise(600, 600);
    for (const auto& c : cases) {
        auto result = search_target_size(image, TargetFormat::Jpeg, 1024, c.quality, 300, c.steps);
        ASSERT_TRUE(result.ok()) << c.what;
        const std::vector<int> q = qualities(*result);
        ASSERT_GE(q.size(), c.first_qualities.size()) << c.what;
        EXPECT_EQ(std::vector<int>(q.begin(), q.begin() + c.first_qualities.size()), c.first_qualities) << c.what;
        EXPECT_EQ(result->tries[c.first_qualities.size() - 1].size, c.first_shrink) << c.what;
        // Past the tries the old searches stopped at, it goes on shrinking until a candidate fits or the
        // least size is reached; what it hands back is the candidate it measured last.
        for (std::size_t i = 0; i + 1 < result->tries.size(); ++i)
            EXPECT_GT(result->tries[i].bytes, 1024u) << c.what << " try " << i;
        if (result->met)
            EXPECT_LE(result->tries.back().bytes, 1024u) << c.what;
        else
            EXPECT_EQ(result->tries.back().size, (Size { 80, 80 })) << c.what;
        ASSERT_TRUE(result->image) << c.what;
        EXPECT_EQ((Size { result->image->width(), result->image->height() }), result->tries.back().size) << c.what;
        EXPECT_EQ(image.width(), 600) << "the input is untouched";
    }
}

TEST(TargetSearch, PngShrinksOnlyAndGrowsAShortSideToTheLeast)
{
    auto result = search_target_size(noise(100, 50), TargetFormat::Png, 1024, 92, 300, PHOTO_SIGNATURE_SEARCH);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(sizes(*result), (std::vector<Size> { { 100, 50 }, { 90, 80 }, { 81, 80 }, { 80, 80 } }));
    EXPECT_FALSE(result->met);
    EXPECT_EQ(shrunk_size({ 50, 3000 }, DOC_EXPORT_SEARCH), (Size { 80, 2640 }));
    EXPECT_EQ(shrunk_size({ 80, 80 }, DOC_EXPORT_SEARCH), (Size { 80, 80 }));

    result = search_target_size(noise(80, 80), TargetFormat::Png, 1024, 92, 300, PHOTO_SIGNATURE_SEARCH);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->tries.size(), 1u);
    EXPECT_FALSE(result->image);
}

TEST(TargetSearch, TheFirstFitIsTakenAnEqualSizeFits)
{
    const auto image = noise(300, 200);
    auto at62 = imaging::encode_jpeg(image, target_jpeg_options(62, 300));
    ASSERT_TRUE(at62.ok());
    auto result = search_target_size(image, TargetFormat::Jpeg, static_cast<std::int64_t>(at62->size()), 92, 300, PHOTO_SIGNATURE_SEARCH);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->met);
    EXPECT_EQ(result->quality, 62);
    EXPECT_EQ(result->tries.size(), 7u);
    EXPECT_FALSE(result->image) << "met at full size";
    EXPECT_EQ(result->tries.back().bytes, at62->size());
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
        auto saved = save_with_target(image, path, c.format, 300, c.target, 92, PHOTO_SIGNATURE_SEARCH);
        ASSERT_TRUE(saved.ok()) << c.name << ": " << saved.message();
        const auto bytes = photo_fixtures::read_bytes(path);
        EXPECT_EQ(saved->bytes, bytes.size()) << c.name;
        EXPECT_EQ(saved->over_target(), !c.met) << c.name;
        if (c.met)
            EXPECT_LE(static_cast<std::int64_t>(bytes.size()), c.target) << c.name;
        else
            EXPECT_EQ(saved->size, (Size { 80, 80 })) << c.name;
        auto decoded = imaging::decode(bytes);
        ASSERT_TRUE(decoded.ok()) << c.name;
        EXPECT_EQ((Size { decoded->width(), decoded->height() }), saved->size) << c.name;
        EXPECT_NEAR(imaging::read_resolution(bytes)->x_dpi, 300, 0.5) << c.name;
    }
    EXPECT_EQ(target_missed_text({ 80, 80 }, 12700, 1024),
        "The file could not be brought under the target size of 1.0 KB.\nIt was saved at the smallest size reached: 80 × 80px, 12.4 KB.");
}

TEST(TargetSearch, ADpiTheFileCannotCarryIsRefusedBeforeAnythingIsWritten)
{
    const auto dir = output_dir();
    for (int dpi : { 0, -20, 65536 }) {
        const std::string path = (dir / ("dpi" + std::to_string(dpi) + ".jpg")).string();
        std::filesystem::remove(path);
        EXPECT_FALSE(save_with_target(noise(40, 40), path, TargetFormat::Jpeg, dpi, std::nullopt, 92, PHOTO_SIGNATURE_SEARCH).ok()) << dpi;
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
    }
    auto never = save_png(page, (dir / "doc_never.png").string(), 300, 1024);
    ASSERT_TRUE(never.ok());
    EXPECT_TRUE(never->over_target());
    EXPECT_EQ(never->size, (Size { 80, 80 }));
}

} // namespace
