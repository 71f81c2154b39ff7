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

// Three tests write into this one folder, so their file names must stay distinct. Two names must
// never be written by a test: missing.jpg, whose load has to fail, and infinite.jpg, whose absence
// is checked after a refused save.
std::filesystem::path output_dir()
{
    return testing_support::test_output_folder("photo_session");
}

// The sizes are passed on as typed text, unchecked, so a test can hand over "abc" or an empty
// field just as an entry would hold it. The DPI is fixed at 300; tests of other DPIs or units
// build SizeFields themselves.
SizeFields pixels(std::string width, std::string height) { return { std::move(width), std::move(height), Unit::Pixels, "300" }; }

// By default both ratio switches are on and the target is 100 KB as JPG. A test of the height
// correction must therefore turn exact_ratio off, because with it on the typed size stands and the
// box gives way instead.
SaveFields save_fields(SizeFields size, bool keep_ratio = true, bool exact_ratio = true, std::string target = "100")
{
    return { std::move(size), keep_ratio, exact_ratio, "JPG", std::move(target), "KB" };
}

// A session holding an image of `size` whose box is the whole image.
PhotoSignatureSession whole_image(Size size)
{
    PhotoSignatureSession session;
    // install takes pixels already in memory, so the path is only a name here and no such file
    // needs to exist.
    session.install("/photos/IMG_001.JPEG", photo_fixtures::halves(size.width, size.height));
    // "abc" gives no proportions to fit, so the reset leaves the box at the full image. With "600"
    // by "600" an 800 × 1000 image would get an 800 × 800 box, and the height tests would have
    // nothing to correct.
    session.reset_crop(pixels("abc", "abc"));
    return session;
}

TEST(PhotoSession, LoadsUprightByExifAndKeepsTheEarlierImageOnFailure)
{
    const auto dir = output_dir();
    const std::string turned = (dir / "phone.jpg").string();
    // Orientation 6 asks for a quarter turn clockwise on display, so the stored 120 × 60 has to
    // come out as 60 × 120.
    photo_fixtures::write_bytes(turned, photo_fixtures::jpeg_with_orientation(photo_fixtures::halves(120, 60), 6));
    PhotoSignatureSession session;
    auto loaded = session.load(turned);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(*loaded, "Loaded • phone.jpg • Drag the orange crop box to move / resize");
    ASSERT_NE(session.image(), nullptr);
    EXPECT_EQ(*session.image_size(), (Size { 60, 120 })) << "turned upright: width and height swapped";
    // Stored red-left / blue-right, turned a quarter clockwise: red on top.
    EXPECT_GT(session.image()->pixel(30, 10)[0], 150);
    // The colours tell a clockwise turn from a counter-clockwise one, which would give the same 60
    // × 120 size. The limit of 150 leaves room for JPEG loss.
    EXPECT_GT(session.image()->pixel(30, 110)[2], 150);

    session.reset_crop(pixels("600", "600"));
    // A square output in a 60 × 120 image: the largest square has side 60, centred at (120 − 60) /
    // 2 = 30, so it runs from row 30 to row 90.
    EXPECT_EQ(session.crop_box(), (Box { 0, 30, 60, 90 }));
    const std::string text = (dir / "notes.txt").string();
    photo_fixtures::write_bytes(text, { 'h', 'i' });
    // Two ways to fail, a file that does not decode and one that does not exist. Neither may touch
    // the path, the image or the box, so load must replace the session's state only once it has a
    // decoded picture.
    EXPECT_FALSE(session.load(text).ok());
    EXPECT_FALSE(session.load((dir / "missing.jpg").string()).ok());
    EXPECT_EQ(session.path(), turned);
    EXPECT_EQ(session.crop_box(), (Box { 0, 30, 60, 90 }));
}

// A picture the operator opens to resize is taken whenever it decodes: white paper, a grey scan and a
// faint pencil signature (nothing darker than 241) alike, and each can be cut and saved.
TEST(PhotoSession, WhiteAndPalePicturesOpenAndSave)
{
    const auto dir = output_dir();
    struct Case {
        const char* name;
        imaging::Mode mode;
        int paper;
        int darkest; // of a pencil stroke, -1 for none
    } cases[] = {
        { "white.jpg", imaging::Mode::RGB, 255, -1 },
        { "white.png", imaging::Mode::RGBA, 255, -1 },
        { "grey-paper.png", imaging::Mode::L, 245, -1 },
        { "pencil.png", imaging::Mode::L, 255, 241 },
    };
    for (const Case& c : cases) {
        imaging::Image paper(300, 100, c.mode);
        // Every byte gets the paper value, so in the RGBA case alpha is 255 too and the white is
        // opaque.
        std::fill(paper.data(), paper.data() + paper.byte_size(), static_cast<std::uint8_t>(c.paper));
        // The stroke is one pixel thick and steps between rows 50 and 54 every 20 columns,
        // alternating 241 and 247, so it stays close to the 255 of the paper.
        if (c.darkest >= 0)
            for (int x = 40; x < 260; ++x)
                paper.pixel(x, 50 + (x / 20) % 5)[0] = static_cast<std::uint8_t>(c.darkest + (x % 3 == 0 ? 0 : 6));
        const std::string path = (dir / c.name).string();
        const bool jpeg = std::string(c.name).ends_with(".jpg");
        ASSERT_TRUE((jpeg ? imaging::save_jpeg(paper, path, {}) : imaging::save_png(paper, path)).ok()) << c.name;
        PhotoSignatureSession session;
        util::Result<std::string> loaded = session.load(path);
        ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.message();
        EXPECT_EQ(session.path(), path);
        // 600 × 200 has the proportions of the 300 × 100 picture, so the box covers all of it and
        // the stroke cannot be cropped away; the save enlarges it twofold.
        session.reset_crop(pixels("600", "200"));
        util::Result<OutputPlan> plan = session.plan_output(save_fields(pixels("600", "200")));
        ASSERT_TRUE(plan.ok()) << c.name << ": " << plan.message();
        // The source's extension stays in the output name, so white.jpg and white.png give two
        // different files.
        const std::string out = (dir / (std::string("out-") + c.name + ".jpg")).string();
        ASSERT_TRUE(session.save(out, *plan, save_fields(pixels("600", "200"))).ok()) << c.name;
        auto decoded = imaging::decode(photo_fixtures::read_bytes(out));
        ASSERT_TRUE(decoded.ok()) << c.name;
        EXPECT_EQ((Size { decoded->width(), decoded->height() }), (Size { 600, 200 })) << c.name;
        if (c.darkest >= 0) {
            int darkest = 255;
            for (int y = 0; y < decoded->height(); ++y)
                for (int x = 0; x < decoded->width(); ++x)
                    darkest = std::min<int>(darkest, decoded->pixel(x, y)[0]);
            // Enlarging and JPEG coding may lighten a stroke of 241, so the limit is 250 and not
            // the drawn value, still clearly below the paper's 255.
            EXPECT_LT(darkest, 250) << "the pencil stroke is in the file";
        }
    }
}

TEST(PhotoSession, ADragIsPressStepsAndRelease)
{
    PhotoSignatureSession session;
    session.install("a.png", photo_fixtures::halves(600, 400));
    session.reset_crop(pixels("600", "600"));
    // The largest square in 600 × 400 has side 400, and (600 − 400) / 2 = 100 is left free on each
    // side.
    ASSERT_EQ(session.crop_box(), (Box { 100, 0, 500, 400 }));
    EXPECT_FALSE(session.press({ 10, 10 }, 1)) << "outside the box: no drag";
    // The missed press set no drag mode, so pointer movement after it must leave the box alone.
    EXPECT_FALSE(session.drag({ 50, 10 }, 1.0));
    // The point is the middle of the right side, so it takes the E handle and not a corner or the
    // body.
    ASSERT_EQ(session.press({ 500, 200 }, 1), DragMode::E);
    EXPECT_TRUE(session.drag({ 475, 200 }, 1.0));
    EXPECT_TRUE(session.drag({ 450, 200 }, 1.0));
    // Each step counts from the press, not on top of the step before: 500 − 450 = 50 comes off the
    // width, not 25 + 50. At ratio 1.0 the height follows to 350, while the left and top edges
    // stay put.
    EXPECT_EQ(session.crop_box(), (Box { 100, 0, 450, 350 }));
    session.release();
    EXPECT_FALSE(session.drag_mode());
    EXPECT_EQ(session.crop_size(), (Size { 350, 350 }));
    auto crop = session.crop_image();
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width(), 350);

    // A new image has no box until one is made for it: a press where the old box was starts nothing,
    // and the whole image is the cut.
    session.install("b.png", photo_fixtures::halves(300, 200));
    EXPECT_FALSE(session.press({ 450, 200 }, 1));
    // The first press was at the old E handle, outside the new 300 × 200 image; this one is at the
    // old top-left corner, which lies inside it. Both must miss, so the old box is really gone and
    // not just out of reach.
    EXPECT_FALSE(session.press({ 100, 0 }, 1));
    EXPECT_FALSE(session.drag_mode());
    // Both ratio switches are off so that nothing adjusts the cut, and the plan shows the fallback
    // to the whole image.
    util::Result<OutputPlan> plan = session.plan_output(save_fields(pixels("150", "100"), false, false));
    ASSERT_TRUE(plan.ok()) << plan.message();
    EXPECT_EQ(plan->cut, (Box { 0, 0, 300, 200 }));
}

// Typed sizes take effect at a release; a save is one too. With the exact ratio on, the box is brought
// to the output's proportions before the cut, so a square box is never stretched to 413 × 531.
TEST(PhotoSession, WithTheExactRatioTheBoxIsSnappedToTheTypedSizeBeforeTheCut)
{
    struct Case {
        const char* why;
        bool keep, exact;
        Box cut;
        Size size;
        bool snapped;
    };
    const Case cases[] = {
        // 1200 × 413 / 531 = 933.3 gives 933, centred on 600: 600 − 466 = 134.
        { "exact ratio on: the box follows the typed size", true, true, { 134, 0, 1067, 1200 }, { 413, 531 }, true },
        { "exact ratio on, ratio not kept: the box still follows", false, true, { 134, 0, 1067, 1200 }, { 413, 531 }, true },
        { "only the ratio kept: the height follows the box instead", true, false, { 0, 0, 1200, 1200 }, { 413, 413 }, false },
        { "neither: the cut is stretched as asked", false, false, { 0, 0, 1200, 1200 }, { 413, 531 }, false },
    };
    for (const Case& c : cases) {
        PhotoSignatureSession session;
        session.install("/photos/face.png", photo_fixtures::halves(1200, 1200));
        session.reset_crop(pixels("600", "600"));
        ASSERT_EQ(session.crop_box(), (Box { 0, 0, 1200, 1200 }));
        // The box was made for a square output and no reset follows the change to 413 × 531, so
        // plan_output itself has to do the snapping.
        util::Result<OutputPlan> plan = session.plan_output(save_fields(pixels("413", "531"), c.keep, c.exact));
        ASSERT_TRUE(plan.ok()) << c.why;
        EXPECT_EQ(plan->cut, c.cut) << c.why;
        // plan_output changes the session and not only its result: the snapped box is stored, so a
        // view drawn afterwards matches the file.
        EXPECT_EQ(session.crop_box(), c.cut) << c.why << ": the box shown is the box cut";
        EXPECT_EQ(plan->size, c.size) << c.why;
        EXPECT_EQ(plan->box_snapped, c.snapped) << c.why;
    }
}

TEST(PhotoSession, TheHeightFollowsTheCropWhenOnlyTheRatioIsKept)
{
    struct Case {
        Size crop;
        SizeFields output;
        bool keep, exact;
        Size planned;
        // Holds the text to put back in the height field, or nothing when the typed height stands.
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
        PhotoSignatureSession session = whole_image(c.crop);
        auto plan = session.plan_output(save_fields(c.output, c.keep, c.exact));
        ASSERT_TRUE(plan.ok()) << c.crop.width;
        EXPECT_EQ(plan->size, c.planned) << c.crop.width << " × " << c.crop.height;
        // The corrected height is written in the field's own unit. In the MM case 750 px at 300
        // DPI is 750 / 300 × 25.4 = 63.50, while the planned size stays in pixels.
        EXPECT_EQ(plan->corrected_height, c.height_field) << c.crop.width << " × " << c.crop.height;
    }
}

TEST(PhotoSession, UnusableSizesAndDpisAreRefusedBeforeTheDialog)
{
    // The sizes here are usable, so the refusal comes from the absent image alone.
    EXPECT_EQ(PhotoSignatureSession().plan_output(save_fields(pixels("600", "600"))).message(), "Open a photo or signature first.");
    PhotoSignatureSession session = whole_image({ 300, 200 });
    // A DPI the file cannot carry is named: a conversion reads 0 as 300, so the sizes alone would pass.
    for (const char* dpi : { "0", "-20", "abc", "inf", "nan", "70000", "" }) {
        auto plan = session.plan_output(save_fields({ "600", "600", Unit::Pixels, dpi }));
        ASSERT_FALSE(plan.ok()) << dpi;
        EXPECT_EQ(plan.message(), std::string("Enter a DPI from 1 to 65535: the DPI field holds ") + (*dpi ? dpi : "nothing") + ".") << dpi;
    }
    // The upper bound itself is accepted: 65535 is the most a 16-bit density field in a JPEG
    // header can hold.
    EXPECT_TRUE(session.plan_output(save_fields({ "600", "600", Unit::Pixels, "65535" })).ok());
    for (const char* width : { "", "abc", "inf", "nan", "1e9", "0" })
        EXPECT_FALSE(session.plan_output(save_fields(pixels(width, "600"))).ok()) << width;
}

TEST(PhotoSession, ProposedNames)
{
    EXPECT_EQ(proposed_output_name(std::string("C:/photos/IMG_001.JPEG")), "IMG_001_resized");
    // Both kinds of slash end the folder part, on any platform, and only the last extension is
    // dropped. A leading dot, as in .hidden, does not start an extension.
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
    // Noise hardly compresses, so the target decides the outcome; a smooth picture would fit 20 KB
    // at full size and never reach the shrinking.
    session.install("/photos/face.jpg", photo_fixtures::noise(900, 900));
    session.reset_crop(pixels("600", "600"));
    auto plan = session.plan_output(save_fields(pixels("600", "600")));
    ASSERT_TRUE(plan.ok());

    // 20 KB of noise at 600 × 600 needs a shrink: the success says which pixels were written.
    const std::string met = (dir / "met.jpg").string();
    // One plan serves all the saves in this test: it holds the cut and the size, while the format
    // and the target are passed anew with each save.
    auto report = session.save(met, *plan, save_fields(pixels("600", "600"), true, true, "20"));
    ASSERT_TRUE(report.ok()) << report.message();
    EXPECT_FALSE(report->over_target);
    EXPECT_LE(std::filesystem::file_size(met), 20u * 1024);
    EXPECT_EQ(report->status, "Saved • met.jpg");
    auto written = imaging::decode(photo_fixtures::read_bytes(met));
    ASSERT_TRUE(written.ok());
    // The message below names a second size only when the pixels written differ from those asked
    // for, so the test stops here if no shrinking took place.
    ASSERT_LT(written->width(), 600);
    EXPECT_EQ(written->width(), written->height()) << "shrunk in the output's proportions";
    const std::string pixels_written = std::to_string(written->width()) + " × " + std::to_string(written->height()) + "px";
    EXPECT_EQ(report->message, "Photo / Signature saved successfully.\nTo meet the target size it was saved at " + pixels_written
            + " (asked for 600 × 600px).\n\n" + met);
    EXPECT_EQ(report->info, "Output " + pixels_written + " • 300 DPI • Target applied");

    // A target met at the size asked for says nothing more.
    const std::string whole = (dir / "whole.jpg").string();
    report = session.save(whole, *plan, save_fields(pixels("600", "600"), true, true, "2000"));
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report->message, "Photo / Signature saved successfully.\n\n" + whole);

    // Noise as PNG stays over 1 KB even at the least size.
    const std::string missed = (dir / "missed.png").string();
    SaveFields as_png = save_fields(pixels("600", "600"), true, true, "1");
    as_png.output = "PNG";
    report = session.save(missed, *plan, as_png);
    // A missed target is not a failure: the file is written, the result is ok, and over_target
    // tells the caller to warn.
    ASSERT_TRUE(report.ok());
    EXPECT_TRUE(report->over_target);
    EXPECT_EQ(report->info, "Output 80 × 80px • 300 DPI • Target not met");
    EXPECT_NE(report->message.find("80 × 80px"), std::string::npos) << report->message;
    EXPECT_GT(std::filesystem::file_size(missed), 1024u);

    const std::string infinite = (dir / "infinite.jpg").string();
    // "inf" reads as a number but sets no limit to search for, so the save has to fail before it
    // creates the file.
    EXPECT_FALSE(session.save(infinite, *plan, save_fields(pixels("600", "600"), true, true, "inf")).ok());
    EXPECT_FALSE(std::filesystem::exists(infinite));
}

} // namespace
