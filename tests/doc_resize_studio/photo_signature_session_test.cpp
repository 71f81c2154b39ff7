// The photo and signature resizer's state without a window: loading upright, the crop box through a
// drag, the checks before the save dialog, and the save with its report.
#include "doc_resize_studio/photo_signature_session.hpp"
#include "doc_resize_studio/doc_session.hpp"

#include "photo_fixtures.hpp"

#include <gtest/gtest.h>

#include "test_output.hpp"

#include <filesystem>

namespace {

using namespace doc_resize;
using imaging::Box;
using imaging::Size;

std::filesystem::path output_dir()
{
    return testing_support::test_output_folder("photo_session");
}

SizeFields pixels(std::string width, std::string height) { return { std::move(width), std::move(height), Unit::Pixels, "300" }; }

SaveFields save_fields(SizeFields size, bool keep_ratio = true, bool exact_ratio = true, std::string target = "100")
{
    return { std::move(size), keep_ratio, exact_ratio, "JPG", std::move(target), "KB" };
}

// A session holding an image of `size` whose box is the whole image.
PhotoSignatureSession whole_image(Size size)
{
    PhotoSignatureSession session;
    session.install("/photos/IMG_001.JPEG", photo_fixtures::halves(size.width, size.height));
    session.reset_crop(pixels("abc", "abc"));
    return session;
}

TEST(PhotoSession, LoadsUprightByExifAndKeepsTheEarlierImageOnFailure)
{
    const auto dir = output_dir();
    const std::string turned = (dir / "phone.jpg").string();
    photo_fixtures::write_bytes(turned, photo_fixtures::jpeg_with_orientation(photo_fixtures::halves(120, 60), 6));
    PhotoSignatureSession session;
    auto loaded = session.load(turned);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(*loaded, "Loaded • phone.jpg • Drag the orange crop box to move / resize");
    ASSERT_NE(session.image(), nullptr);
    EXPECT_EQ(*session.image_size(), (Size { 60, 120 })) << "turned upright: width and height swapped";
    // Stored red-left / blue-right, turned a quarter clockwise: red on top.
    EXPECT_GT(session.image()->pixel(30, 10)[0], 150);
    EXPECT_GT(session.image()->pixel(30, 110)[2], 150);

    session.reset_crop(pixels("600", "600"));
    EXPECT_EQ(session.crop_box(), (Box { 0, 30, 60, 90 }));
    const std::string text = (dir / "notes.txt").string();
    photo_fixtures::write_bytes(text, { 'h', 'i' });
    EXPECT_FALSE(session.load(text).ok());
    EXPECT_FALSE(session.load((dir / "missing.jpg").string()).ok());
    EXPECT_EQ(session.path(), turned);
    EXPECT_EQ(session.crop_box(), (Box { 0, 30, 60, 90 }));
}

// White paper, or a file that decodes to nothing but white (a damaged or half-downloaded one), is no photo
// or signature to save; a faint mark is enough to count.
TEST(PhotoSession, APictureWithoutInkIsRefusedAndTheEarlierImageStays)
{
    const auto dir = output_dir();
    const std::string photo = (dir / "photo.png").string();
    ASSERT_TRUE(imaging::save_png(photo_fixtures::halves(80, 60), photo).ok());
    PhotoSignatureSession session;
    ASSERT_TRUE(session.load(photo).ok());
    struct Case {
        const char* name;
        imaging::Mode mode;
        int mark; // grey level of one pixel, -1 for none
        bool opens;
    } cases[] = {
        { "white.jpg", imaging::Mode::RGB, -1, false },
        { "white.png", imaging::Mode::RGBA, -1, false },
        { "grey-paper.png", imaging::Mode::L, -1, false },
        { "one-dot.png", imaging::Mode::L, 40, true },
    };
    for (const Case& c : cases) {
        imaging::Image paper(50, 40, c.mode);
        std::fill(paper.data(), paper.data() + paper.byte_size(), c.mode == imaging::Mode::L && c.mark < 0 ? 245 : 255);
        if (c.mark >= 0)
            paper.pixel(25, 20)[0] = static_cast<std::uint8_t>(c.mark);
        const std::string path = (dir / c.name).string();
        const bool jpeg = std::string(c.name).ends_with(".jpg");
        ASSERT_TRUE((jpeg ? imaging::save_jpeg(paper, path, {}) : imaging::save_png(paper, path)).ok()) << c.name;
        util::Result<std::string> loaded = session.load(path);
        EXPECT_EQ(loaded.ok(), c.opens) << c.name;
        if (!c.opens) {
            EXPECT_EQ(loaded.message(), BLANK_IMAGE_TEXT) << c.name;
            EXPECT_EQ(session.path(), photo) << c.name;
        }
    }
}

TEST(PhotoSession, ADragIsPressStepsAndRelease)
{
    PhotoSignatureSession session;
    session.install("a.png", photo_fixtures::halves(600, 400));
    session.reset_crop(pixels("600", "600"));
    ASSERT_EQ(session.crop_box(), (Box { 100, 0, 500, 400 }));
    EXPECT_FALSE(session.press({ 10, 10 }, 1)) << "outside the box: no drag";
    EXPECT_FALSE(session.drag({ 50, 10 }, 1.0));
    ASSERT_EQ(session.press({ 500, 200 }, 1), DragMode::E);
    EXPECT_TRUE(session.drag({ 475, 200 }, 1.0));
    EXPECT_TRUE(session.drag({ 450, 200 }, 1.0));
    EXPECT_EQ(session.crop_box(), (Box { 100, 0, 450, 350 }));
    session.release();
    EXPECT_FALSE(session.drag_mode());
    EXPECT_EQ(session.crop_size(), (Size { 350, 350 }));
    auto crop = session.crop_image();
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width(), 350);
}

// A box dragged onto the white margin of a scan is refused before the save dialog: nothing is cut.
TEST(PhotoSession, ACropBoxOverBlankPaperIsRefusedBeforeTheDialog)
{
    imaging::Image scan(300, 200, imaging::Mode::RGB);
    std::fill(scan.data(), scan.data() + scan.byte_size(), 255);
    for (int y = 150; y < 180; ++y)
        for (int x = 200; x < 280; ++x)
            scan.pixel(x, y)[0] = scan.pixel(x, y)[1] = 30; // the signature, bottom right
    PhotoSignatureSession session;
    session.install("/scans/sign.png", std::move(scan));
    session.reset_crop(pixels("abc", "abc"));
    ASSERT_TRUE(session.plan_output(save_fields(pixels("140", "60"), false, false)).ok()) << "the whole scan holds the signature";
    ASSERT_TRUE(session.press({ 150, 100 }, 1.0));
    ASSERT_TRUE(session.drag({ 150 - 300, 100 - 300 }, std::nullopt)); // the box's body to the top-left corner
    session.release();
    // Shrunk from its bottom-right corner onto the white top-left of the page.
    ASSERT_TRUE(session.press({ 300, 200 }, 1.0));
    ASSERT_TRUE(session.drag({ 120, 100 }, std::nullopt));
    session.release();
    ASSERT_EQ(session.crop_box(), (Box { 0, 0, 120, 100 }));
    util::Result<OutputPlan> plan = session.plan_output(save_fields(pixels("140", "60"), false, false));
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.message(), BLANK_CROP_TEXT);
}

TEST(PhotoSession, TheHeightFollowsTheCropWhenOnlyTheRatioIsKept)
{
    struct Case {
        Size crop;
        SizeFields output;
        bool keep, exact;
        Size planned;
        std::optional<std::string> height_field;
    };
    const Case cases[] = {
        { { 800, 1000 }, pixels("600", "600"), true, false, { 600, 750 }, "750" },
        { { 1001, 1000 }, pixels("600", "600"), true, false, { 600, 600 }, std::nullopt }, // within 0.001
        { { 1002, 1000 }, pixels("600", "600"), true, false, { 600, 599 }, "599" },
        { { 200, 100 }, pixels("5", "5"), true, false, { 5, 2 }, "2" },                   // 2.5 goes to 2
        { { 300, 100 }, pixels("1", "1"), true, false, { 1, 1 }, "1" },                   // 0.33 raised to 1
        { { 800, 1000 }, { "50.80", "50.80", Unit::MM, "300" }, true, false, { 600, 750 }, "63.50" },
        { { 800, 1000 }, pixels("600", "600"), false, false, { 600, 600 }, std::nullopt },
        { { 800, 1000 }, pixels("600", "600"), true, true, { 600, 600 }, std::nullopt },
    };
    for (const auto& c : cases) {
        const PhotoSignatureSession session = whole_image(c.crop);
        auto plan = session.plan_output(save_fields(c.output, c.keep, c.exact));
        ASSERT_TRUE(plan.ok()) << c.crop.width;
        EXPECT_EQ(plan->size, c.planned) << c.crop.width << " × " << c.crop.height;
        EXPECT_EQ(plan->corrected_height, c.height_field) << c.crop.width << " × " << c.crop.height;
    }
}

TEST(PhotoSession, UnusableSizesAndDpisAreRefusedBeforeTheDialog)
{
    EXPECT_EQ(PhotoSignatureSession().plan_output(save_fields(pixels("600", "600"))).message(), "Open a photo or signature first.");
    const PhotoSignatureSession session = whole_image({ 300, 200 });
    for (const char* dpi : { "0", "-20", "abc", "inf", "nan", "70000" }) {
        auto plan = session.plan_output(save_fields({ "600", "600", Unit::Pixels, dpi }));
        ASSERT_FALSE(plan.ok()) << dpi;
        EXPECT_EQ(plan.message(), "Enter valid width and height values.") << dpi;
    }
    for (const char* width : { "", "abc", "inf", "nan", "1e9", "0" })
        EXPECT_FALSE(session.plan_output(save_fields(pixels(width, "600"))).ok()) << width;
}

TEST(PhotoSession, ProposedNames)
{
    EXPECT_EQ(proposed_output_name(std::string("C:/photos/IMG_001.JPEG")), "IMG_001_resized");
    EXPECT_EQ(proposed_output_name(std::string("C:\\photos\\a.b.png")), "a.b_resized");
    EXPECT_EQ(proposed_output_name(std::string("/photos/scan")), "scan_resized");
    EXPECT_EQ(proposed_output_name(std::string("/photos/.hidden")), ".hidden_resized");
    EXPECT_EQ(proposed_output_name(std::string("/फ़ोटो/हस्ताक्षर.jpg")), "हस्ताक्षर_resized");
    EXPECT_EQ(proposed_output_name(std::nullopt), "resized_image");
}

TEST(PhotoSession, SaveReportsWhatWasWritten)
{
    const auto dir = output_dir();
    PhotoSignatureSession session;
    session.install("/photos/face.jpg", photo_fixtures::noise(900, 900));
    session.reset_crop(pixels("600", "600"));
    const OutputPlan plan { { 600, 600 }, 300, std::nullopt };

    const std::string met = (dir / "met.jpg").string();
    auto report = session.save(met, plan, save_fields(pixels("600", "600"), true, true, "100"));
    ASSERT_TRUE(report.ok()) << report.message();
    EXPECT_FALSE(report->over_target);
    EXPECT_LE(std::filesystem::file_size(met), 100u * 1024);
    EXPECT_EQ(report->status, "Saved • met.jpg");
    EXPECT_EQ(report->message, "Photo / Signature saved successfully.\n\n" + met);

    // Noise as PNG stays over 1 KB even at the least size.
    const std::string missed = (dir / "missed.png").string();
    SaveFields as_png = save_fields(pixels("600", "600"), true, true, "1");
    as_png.output = "PNG";
    report = session.save(missed, plan, as_png);
    ASSERT_TRUE(report.ok());
    EXPECT_TRUE(report->over_target);
    EXPECT_EQ(report->info, "Output 80 × 80px • 300 DPI • Target not met");
    EXPECT_NE(report->message.find("80 × 80px"), std::string::npos) << report->message;
    EXPECT_GT(std::filesystem::file_size(missed), 1024u);

    const std::string infinite = (dir / "infinite.jpg").string();
    EXPECT_FALSE(session.save(infinite, plan, save_fields(pixels("600", "600"), true, true, "inf")).ok());
    EXPECT_FALSE(std::filesystem::exists(infinite));
}

} // namespace
