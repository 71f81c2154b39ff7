/*
 * Checks the path from an image and a page geometry to a one-page PDF. Placement arithmetic is
 * compared number by number, while the written files are inspected with the poppler tools: their
 * metadata is read, and the page is rendered to a small raster whose pixels are sampled. The
 * helpers build a picture with distinguishable corners, write it through a file sink and read the
 * rendering back. Further tests cover refused pages, a failing sink and transparency, where a
 * print page and a saved PDF must agree.
 */
#include "imaging/pdf_writer.hpp"
#include "platform/page_document.hpp"
#include "test_helpers.hpp"

#include <array>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

using kltest::ScratchFolder;
using platform::PageGeometry;
using platform::Placement;

namespace {

// 4 x 2 inch paper at 100 dpi with half-inch hardware margins on the left and at the top.
PageGeometry small_paper()
{
    // Paper and margins are in hundredths of a millimetre, so 2540 is one inch. The printable area
    // is (10160 - 1270) / 2540 * 100 = 350 pixels wide and (5080 - 1270) / 2540 * 100 = 150 high.
    PageGeometry geometry;
    geometry.media_width = 4 * 2540;
    geometry.media_length = 2 * 2540;
    geometry.margin_left = 1270;
    geometry.margin_top = 1270;
    geometry.dpi_x = geometry.dpi_y = 100;
    return geometry;
}

using Rgb = std::array<int, 3>;

// Quadrants: top-left red, top-right blue, bottom-left green, bottom-right transparent (RGBA) or grey.
imaging::Image quadrants(imaging::Mode mode)
{
    imaging::Image image(40, 20, mode);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Numbers the quadrants 0 to 3 in reading order: the lower half adds 2 and the right
            // half adds 1, so pixel (25, 12) falls in quadrant 3.
            int quadrant = (y >= 10) * 2 + (x >= 20);
            std::uint8_t* pixel = image.pixel(x, y);
            if (mode == imaging::Mode::L) {
                // Gives the greys 40, 100, 160 and 220, far enough apart that near() cannot take
                // one quadrant for another.
                pixel[0] = static_cast<std::uint8_t>(40 + 60 * quadrant);
                continue;
            }
            static constexpr Rgb colours[] = { Rgb { 255, 0, 0 }, Rgb { 0, 0, 255 }, Rgb { 0, 255, 0 }, Rgb { 90, 90, 90 } };
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<std::uint8_t>(colours[quadrant][c]);
            // The transparent quadrant keeps its stored grey of 90 under alpha 0, so a writer that
            // merely dropped the alpha would show grey where the test expects white.
            if (mode == imaging::Mode::RGBA)
                pixel[3] = quadrant == 3 ? 0 : 255;
        }
    }
    return image;
}

struct Raster {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const
    {
        // Rows are packed without padding, three bytes a pixel. There is no bounds check, so
        // callers assert the raster's size before they sample it.
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        return { p[0], p[1], p[2] };
    }
};

// Renders the PDF with poppler at 20 dpi and reads the PPM back.
Raster render(const std::string& pdf, const std::string& stem)
{
    // With -singlefile, pdftoppm adds no page number and writes exactly stem.ppm, the name opened
    // below. EXPECT is used because ASSERT cannot return from a function with a result.
    EXPECT_EQ(kltest::run({ "pdftoppm", "-r", "20", "-singlefile", pdf, stem }).exit_code, 0);
    std::ifstream in(stem + ".ppm", std::ios::binary);
    std::string magic;
    int max = 0;
    Raster raster;
    in >> magic >> raster.width >> raster.height >> max;
    // Exactly one whitespace byte separates the PPM header from the pixels. Left unread, it would
    // shift every colour channel by one.
    in.get();
    raster.rgb.resize(static_cast<std::size_t>(raster.width) * raster.height * 3);
    in.read(reinterpret_cast<char*>(raster.rgb.data()), static_cast<std::streamsize>(raster.rgb.size()));
    return raster;
}

bool near(const Rgb& a, const Rgb& b)
{
    // The allowance of 12 per channel absorbs JPEG loss and rounding in the renderer; one channel
    // beyond it is enough to call the colours different.
    for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > 12)
            return false;
    }
    return true;
}

util::Status write_to(const std::string& path, const imaging::Image& image, const PageGeometry& geometry, const Placement& placement)
{
    // The stream is local, so the file is flushed and closed by the time the caller hands the path
    // to poppler. A write error seen by the sink comes back as the status of the whole page.
    std::ofstream out(path, std::ios::binary);
    return platform::write_page_pdf(image, geometry, platform::place_on_page(geometry, placement),
        [&out](std::span<const std::uint8_t> bytes) {
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            return out ? util::Status() : util::Status::failure("write failed");
        });
}

} // namespace

TEST(PageGeometry, PrintableAreaIsPaperLessMarginsAtTheResolution)
{
    PageGeometry a4;
    a4.media_width = 21000;
    a4.media_length = 29700;
    // With margins and resolution left at their defaults the result is the full sheet at 600 dpi:
    // 21000 / 2540 * 600 = 4960.6, rounded to 4961, and 29700 gives 7015.7, rounded to 7016.
    EXPECT_EQ(a4.printable_area().width, 4961);
    EXPECT_EQ(a4.printable_area().height, 7016);
    a4.margin_left = a4.margin_right = a4.margin_top = a4.margin_bottom = 423; // 1/6 inch
    a4.dpi_x = a4.dpi_y = 300;
    // Both margins come off before scaling: (21000 - 846) / 2540 * 300 = 2380.4 gives 2380, and
    // (29700 - 846) / 2540 * 300 = 3407.95 gives 3408. Rounding is to the nearest pixel, not down.
    EXPECT_EQ(a4.printable_area().width, 2380);
    EXPECT_EQ(a4.printable_area().height, 3408);
}

TEST(PageGeometry, PlacementsLandWhereADeviceContextWouldPutThem)
{
    PageGeometry paper = small_paper(); // printable area 350 x 150 device pixels from (36 pt, 36 pt down)
    struct Case {
        const char* what;
        Placement placement;
        platform::PdfRect expected;
    };
    // Placements count device pixels down from the printable corner, while PdfRect counts points
    // up from the bottom of the paper, at 0.72 points a pixel. The box at y 20, height 50,
    // therefore has its lower edge at 144 - 36 - 14.4 - 36 = 57.6. The centred one leaves (350 -
    // 100) / 2 = 125 pixels, or 90 points, on its left.
    const Case cases[] = {
        { "stretch", Placement::stretch(), { 36, 0, 252, 108 } },
        { "box", Placement::at({ 10, 20, 100, 50 }), { 36 + 7.2, 144 - 36 - 14.4 - 36, 72, 36 } },
        { "centred", Placement::centred(100, 50), { 36 + 90, 144 - 36 - 36 - 36, 72, 36 } },
    };
    for (const auto& c : cases) {
        platform::PdfRect rect = platform::place_on_page(paper, c.placement);
        EXPECT_NEAR(rect.x, c.expected.x, 1e-9) << c.what;
        EXPECT_NEAR(rect.y, c.expected.y, 1e-9) << c.what;
        EXPECT_NEAR(rect.width, c.expected.width, 1e-9) << c.what;
        EXPECT_NEAR(rect.height, c.expected.height, 1e-9) << c.what;
    }
}

TEST(PagePdf, RendersUprightOverThePrintableAreaInEveryMode)
{
    ScratchFolder folder("page-pdf");
    struct Case {
        imaging::Mode mode;
        const char* name;
        Rgb top_left, top_right, bottom_left, bottom_right;
    };
    const Case cases[] = {
        { imaging::Mode::RGB, "rgb", { 255, 0, 0 }, { 0, 0, 255 }, { 0, 255, 0 }, { 90, 90, 90 } },
        { imaging::Mode::L, "grey", { 40, 40, 40 }, { 100, 100, 100 }, { 160, 160, 160 }, { 220, 220, 220 } },
        { imaging::Mode::RGBA, "rgba", { 255, 0, 0 }, { 0, 0, 255 }, { 0, 255, 0 }, { 255, 255, 255 } },
    };
    for (const auto& c : cases) {
        std::string pdf = folder / (std::string(c.name) + ".pdf");
        ASSERT_TRUE(write_to(pdf, quadrants(c.mode), small_paper(), Placement::stretch()).ok()) << c.name;
        EXPECT_EQ(kltest::pdfinfo_field(pdf, "Pages"), "1") << c.name;
        EXPECT_EQ(kltest::pdfinfo_field(pdf, "Page size"), "288 x 144 pts") << c.name;
        // One image, embedded as a JPEG at the image's own pixel size.
        std::string images = kltest::run({ "pdfimages", "-list", pdf }).output;
        // The padded width and height columns of the pdfimages listing are matched together, which
        // proves that the picture was not resampled to the device resolution.
        EXPECT_NE(images.find("   40    20 "), std::string::npos) << images;
        EXPECT_NE(images.find(std::string(c.mode == imaging::Mode::L ? " gray " : " rgb ")), std::string::npos) << images;
        EXPECT_NE(images.find(" jpeg "), std::string::npos) << images;

        Raster page = render(pdf, folder / c.name); // 80 x 40 px; printable area from (10, 10)
        ASSERT_EQ(page.width, 80);
        ASSERT_EQ(page.height, 40);
        // At 20 dpi the half-inch margins are 10 pixels, leaving 70 x 30 for the picture. Its
        // quadrants meet at (45, 25), and the samples stay well away from that seam and from the
        // margins. A flipped page would swap the top and bottom colours.
        EXPECT_TRUE(near(page.at(4, 4), { 255, 255, 255 })) << c.name << ": the margin stays blank";
        EXPECT_TRUE(near(page.at(4, 30), { 255, 255, 255 })) << c.name << ": the left margin stays blank";
        EXPECT_TRUE(near(page.at(25, 17), c.top_left)) << c.name;
        EXPECT_TRUE(near(page.at(65, 17), c.top_right)) << c.name;
        EXPECT_TRUE(near(page.at(25, 33), c.bottom_left)) << c.name;
        EXPECT_TRUE(near(page.at(65, 33), c.bottom_right)) << c.name;
    }
}

TEST(PagePdf, RefusesPagesThatCannotBeDrawn)
{
    // This sink accepts everything, so a failure below can only come from the writer's own checks.
    auto sink = [](std::span<const std::uint8_t>) { return util::Status(); };
    PageGeometry paper = small_paper();
    // The refusals are tried one at a time: an image without pixels, a placement of zero width,
    // and a geometry whose paper was never set. The last gets a usable rectangle, so the paper
    // alone is at fault.
    EXPECT_FALSE(platform::write_page_pdf(imaging::Image(), paper, platform::place_on_page(paper, Placement::stretch()), sink).ok());
    EXPECT_FALSE(platform::write_page_pdf(quadrants(imaging::Mode::RGB), paper, platform::place_on_page(paper, Placement::centred(0, 10)), sink).ok());
    PageGeometry no_paper;
    EXPECT_FALSE(platform::write_page_pdf(quadrants(imaging::Mode::RGB), no_paper, { 0, 0, 10, 10 }, sink).ok());
}

TEST(PagePdf, ASinkFailureStopsTheWriting)
{
    // The count shows that the writer gives up at the first refused chunk instead of offering the
    // next one, and the sink's message must arrive unchanged.
    int calls = 0;
    auto failing = [&calls](std::span<const std::uint8_t>) {
        ++calls;
        return util::Status::failure("disk full");
    };
    PageGeometry paper = small_paper();
    auto status = platform::write_page_pdf(quadrants(imaging::Mode::RGB), paper, platform::place_on_page(paper, Placement::stretch()), failing);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "disk full");
    EXPECT_EQ(calls, 1);
}

// Every PDF the program makes comes from one writer with one rule for transparency: a print job's
// page and a saved PDF of the same RGBA picture show the same colours, the picture laid on white
// as paper shows it (never on black, where the dropped alpha would leave the stored colour).
TEST(PagePdf, ATransparentPictureIsLaidOnWhiteInAPrintJobAndInASavedPdfAlike)
{
    ScratchFolder folder("page-pdf-alpha");
    // Three bands of one dark blue, 30 × 10 pixels: transparent, half, opaque.
    constexpr int ALPHAS[] = { 0, 128, 255 };
    const Rgb colour { 0, 40, 160 };
    imaging::Image picture(30, 10, imaging::Mode::RGBA);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) {
            // The colour is the same in all bands and only alpha varies: x / 10 picks 0 for
            // columns 0 to 9, 128 for 10 to 19 and 255 for 20 to 29.
            std::uint8_t* p = picture.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(colour[0]);
            p[1] = static_cast<std::uint8_t>(colour[1]);
            p[2] = static_cast<std::uint8_t>(colour[2]);
            p[3] = static_cast<std::uint8_t>(ALPHAS[x / 10]);
        }
    // Blends the colour over white, channel by channel. For alpha 128 green is (40 * 128 + 255 *
    // 127) / 255 = 147, and the whole colour is {127, 147, 207}; alpha 0 gives pure white and 255
    // the colour itself.
    auto on_white = [&](int alpha) {
        Rgb expected {};
        for (int c = 0; c < 3; ++c)
            expected[c] = static_cast<int>(std::lround((colour[c] * alpha + 255.0 * (255 - alpha)) / 255.0));
        return expected;
    };

    // The print job's page: paper of the picture's size at 20 dpi (1.5 × 0.5 inch), the picture over all of it.
    PageGeometry paper;
    paper.media_width = 3 * 1270;
    paper.media_length = 1270;
    paper.dpi_x = paper.dpi_y = 20;
    const std::string job = folder / "job.pdf";
    ASSERT_TRUE(write_to(job, picture, paper, Placement::stretch()).ok());
    // The saved PDF: the picture at 20 dpi, the same 108 × 36 points.
    const std::string saved = folder / "saved.pdf";
    imaging::PdfOptions options;
    options.dpi = 20;
    ASSERT_TRUE(imaging::save_pdf(picture, saved, options).ok());

    for (const std::string& pdf : { job, saved }) {
        SCOPED_TRACE(pdf);
        EXPECT_EQ(kltest::pdfinfo_field(pdf, "Page size"), "108 x 36 pts");
        Raster page = render(pdf, pdf + ".render"); // 30 × 10 px at 20 dpi
        ASSERT_EQ(page.width, 30);
        // Samples the middle of each band, at x 5, 15 and 25, where blurring at the band edges
        // matters least.
        for (int band = 0; band < 3; ++band)
            EXPECT_TRUE(near(page.at(10 * band + 5, 5), on_white(ALPHAS[band]))) << "alpha " << ALPHAS[band];
    }
}
