/*
 * Saves generated images as PDFs and checks the results from outside, by running pdfinfo and
 * pdfimages on the files, and from inside, by comparing bytes. The same page goes through three
 * outputs that must agree: encode_pdf returns the bytes in memory, save_pdf puts them in a file,
 * and write_pdf hands them piece by piece to a sink. The input is either a whole image or a
 * BandSource, whose draw callback fills one strip of rows at a time. Failures of the sink, of a
 * band or of the options must come back as a status, and a failed save must leave no file, so
 * those tests remove their target first.
 */
#include "imaging/geometry.hpp"
#include "imaging/pdf_writer.hpp"
#include "imaging_fixtures.hpp"
#include "util/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace imaging;
using imaging::testing::output_dir;
using imaging::testing::run_program;

namespace {

// The value after "Key:" in pdfinfo's output, or "(none)".
std::string info_field(const std::string& info, const std::string& key)
{
    // Scans line by line and stops at the first match. The colon is part of the match, so "Pages"
    // can't pick up the "Page size" line. A key that is present with nothing after it gives an
    // empty string, which stays distinct from the "(none)" of an absent key.
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + ":", 0) == 0) {
            // The search starts just past the colon, at key.size() + 1, and skips the spaces that
            // pad the column: "Title:    Bands" gives "Bands".
            auto start = line.find_first_not_of(' ', key.size() + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    return "(none)";
}

TEST(PdfWriter, InfoTextsOutsideAsciiReadAsTheyWereGiven)
{
    // A file named in Devanagari gives its name as the title: a reader must show that text, not the
    // UTF-8 bytes taken one by one.
    struct Case {
        const char* title;
        const char* author;
    };
    // The second title mixes plain letters, a sign from the basic plane and one above U+FFFF,
    // which takes a surrogate pair in UTF-16; its author is plain ASCII, so both kinds of text
    // meet in one document.
    const Case cases[] = {
        { "आधार कार्ड", "कार्यालय" },
        { "Scan ✓ 🪪", "plain" },
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string path = output_dir() + "/info_" + std::to_string(n++) + ".pdf";
        PdfOptions options;
        options.dpi = 72;
        options.info = { .title = c.title, .author = c.author, .producer = "Kestrolane", .created = {}, .modified = {} };
        ASSERT_TRUE(save_pdf(new_image(20, 10, Mode::RGB, kWhite), path, options).ok());
        // The output is requested as UTF-8 so that it can be compared byte for byte with the
        // literals above.
        std::string info = run_program({ "pdfinfo", "-enc", "UTF-8", path });
        EXPECT_EQ(info_field(info, "Title"), c.title);
        EXPECT_EQ(info_field(info, "Author"), c.author);
        EXPECT_EQ(info_field(info, "Producer"), "Kestrolane");
    }
}

// A point is 1/72 inch, so a side measures pixels * 72 / dpi: 4960 * 72 / 600 = 595.2 and 7016 *
// 72 / 600 = 841.92. The comparison of 21 characters ends just inside the bracket, at the first
// letter of the paper name.
TEST(PdfWriter, A4PageAt600DpiMeasuresTheImageInPoints)
{
    Image page = new_image(4960, 7016, Mode::RGB, kWhite);
    paste(page, new_image(2000, 1200, Mode::RGB, { 30, 41, 59, 255 }), 144, 300);
    std::string path = output_dir() + "/page.pdf";
    PdfOptions options;
    options.dpi = 600;
    options.info = { .title = "Kestrolane Secure Document", .author = "None", .producer = "Kestrolane V2.0.0",
        .created = std::chrono::system_clock::now(), .modified = std::chrono::system_clock::now() };
    ASSERT_TRUE(save_pdf(page, path, options).ok());

    std::string info = run_program({ "pdfinfo", path });
    EXPECT_EQ(info_field(info, "Pages"), "1");
    EXPECT_EQ(info_field(info, "Page size").substr(0, 21), "595.2 x 841.92 pts (A");
    EXPECT_EQ(info_field(info, "Title"), "Kestrolane Secure Document");
    EXPECT_EQ(info_field(info, "Author"), "None");
    EXPECT_EQ(info_field(info, "Producer"), "Kestrolane V2.0.0");
    // The dates come from the clock at run time, so only their presence is checked, not their
    // text.
    EXPECT_NE(info_field(info, "CreationDate"), "(none)");
    EXPECT_NE(info_field(info, "ModDate"), "(none)");

    // "page num type width height color comp bpc enc ...": the page image at full size, as JPEG.
    std::istringstream images(run_program({ "pdfimages", "-list", path }));
    std::string line;
    // Two lines are dropped before the rows are collected: the column titles and the rule beneath
    // them. What remains must be one row, since a page stored as several images would list more.
    std::getline(images, line);
    std::getline(images, line);
    std::vector<std::string> rows;
    for (std::string row; std::getline(images, row);)
        rows.push_back(row);
    ASSERT_EQ(rows.size(), 1u);
    std::istringstream fields(rows[0]);
    std::string page_no, num, type, width, height, color, comp, bpc, enc;
    fields >> page_no >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
    EXPECT_EQ(width, "4960");
    EXPECT_EQ(height, "7016");
    EXPECT_EQ(color, "rgb");
    EXPECT_EQ(enc, "jpeg");
}

TEST(PdfWriter, OtherResolutionsAndAnEmptyInformation)
{
    struct Case {
        int width, height;
        double dpi;
        const char* size;
    };
    // The first two cases reach the same paper size from different pixel counts: 2400 * 72 / 600
    // and 1200 * 72 / 300 are both 288. At 72 dpi a pixel is a point, so 100 x 50 stays as it is.
    const Case cases[] = { { 2400, 3600, 600, "288 x 432 pts" }, { 1200, 1800, 300, "288 x 432 pts" }, { 100, 50, 72, "100 x 50 pts" } };
    for (const auto& c : cases) {
        // Every case writes to the same path, so each later save has to replace the file before
        // it.
        std::string path = output_dir() + "/small.pdf";
        ASSERT_TRUE(save_pdf(new_image(c.width, c.height, Mode::RGB, kWhite), path, { .dpi = c.dpi }).ok());
        std::string info = run_program({ "pdfinfo", path });
        EXPECT_EQ(info_field(info, "Page size").substr(0, std::string(c.size).size()), c.size);
        // A sheet saved without document information carries no producer, not the writer's own name.
        EXPECT_EQ(info_field(info, "Producer"), "(none)");
        EXPECT_EQ(info_field(info, "Title"), "(none)");
    }
}

TEST(PdfWriter, StreamsTheSameBytesItSavesAndStopsAtAFailingSink)
{
    Image page = new_image(1200, 1800, Mode::RGB, kWhite);
    paste(page, new_image(600, 400, Mode::RGB, { 200, 30, 30, 255 }), 100, 100);
    PdfOptions options { .dpi = 300, .info = { .title = "पासपोर्ट Sheet (2)", .producer = "Kestrolane V2.0.0" } };
    auto whole = encode_pdf(page, options);
    ASSERT_TRUE(whole.ok()) << whole.message();

    std::string path = output_dir() + "/streamed.pdf";
    ASSERT_TRUE(save_pdf(page, path, options).ok());
    std::ifstream file(path, std::ios::binary);
    // Stream buffer iterators read raw bytes without skipping whitespace, and the extra
    // parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, *whole);
    // A title outside ASCII reads back as written.
    std::string info = run_program({ "pdfinfo", path });
    EXPECT_EQ(info_field(info, "Title"), "पासपोर्ट Sheet (2)");
    EXPECT_EQ(info_field(info, "Page size").substr(0, 13), "288 x 432 pts");

    // The first failure of the sink ends the writing and is the result; nothing more is handed out.
    int pieces = 0;
    // The sink accepts four pieces and refuses the fifth. The count must still be 5 afterwards: a
    // larger one would mean the writer went on after the refusal. The page must be big enough to
    // yield at least five pieces.
    util::Status failed = write_pdf(page, options, [&](std::span<const std::uint8_t>) {
        return ++pieces == 5 ? util::Status::failure("Disk full.") : util::Status();
    });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.message(), "Disk full.");
    EXPECT_EQ(pieces, 5);
}

// Noise, so that a row taken from the wrong place changes the JPEG.
Image noisy_page(int width, int height)
{
    // The seed is fixed, so equal sizes give equal pixels on every run. The unsigned arithmetic
    // wraps at 32 bits by design, and the top byte is taken because the low bits of such a
    // generator repeat after short cycles.
    Image page(width, height, Mode::RGB);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < page.byte_size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        page.data()[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    return page;
}

TEST(PdfWriter, APageDrawnInBandsGivesTheBytesOfTheWholePage)
{
    // Heights that are no whole number of bands or of MCU rows, so the last band and its last MCU
    // row are short: seven bands, and two.
    if (util::worker_count() == 1)
        GTEST_SKIP() << "one thread encodes a whole image without restart markers, a drawn one with them";
    for (Size size : { Size { 1000, 1543 }, Size { 4700, 300 } }) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        Image page = noisy_page(size.width, size.height);
        PdfOptions options { .dpi = 600, .info = { .title = "Bands" } };
        auto whole = encode_pdf(page, options);
        ASSERT_TRUE(whole.ok()) << whole.message();

        std::atomic<int> calls = 0, in_handed = 0;
        std::set<const std::uint8_t*> handed; // the pixels of band images handed in, below
        // The counters are atomic so that draw may run on several threads. The set of addresses is
        // filled only between the two writes and merely read here, so it needs no lock; it is
        // empty during the first write, which therefore adds nothing to in_handed.
        BandSource bands { .width = page.width(), .height = page.height(), .mode = Mode::RGB, .draw = [&](Image& band, int first_row) {
                              ++calls;
                              in_handed += handed.contains(band.data()) ? 1 : 0;
                              EXPECT_TRUE(std::all_of(band.data(), band.data() + band.byte_size(), [](std::uint8_t v) { return v == 255; }))
                                  << "a band arrives white";
                              EXPECT_LE(band.height(), 512) << "never the whole page at once";
                              for (int y = 0; y < band.height(); ++y)
                                  std::memcpy(band.row(y), page.row(first_row + y), page.stride());
                              return util::Status();
                          } };
        std::vector<std::uint8_t> drawn;
        util::Status written = write_pdf(bands, options, [&](std::span<const std::uint8_t> piece) {
            drawn.insert(drawn.end(), piece.begin(), piece.end());
            return util::Status();
        });
        ASSERT_TRUE(written.ok()) << written.message();
        EXPECT_GT(calls.load(), 1);
        EXPECT_TRUE(drawn == *whole) << "sizes " << drawn.size() << " and " << whole->size();

        // Drawn in band images handed in, which hold other pixels: each band still arrives white,
        // and the images come back; one of another width serves no band and stays as it was.
        bands.buffers = std::make_shared<BandBuffers>();
        // A remainder of zero means the last band is a full one. If a band had 256 rows, a height
        // of 1543 would leave 7 and a height of 300 would leave 44.
        const int last_rows = size.height % BAND_ROWS == 0 ? BAND_ROWS : size.height % BAND_ROWS;
        for (int rows : { BAND_ROWS, BAND_ROWS, last_rows }) {
            Image dirty = noisy_page(size.width, rows);
            // The address is recorded before the image is moved away; recognising it later relies
            // on the move keeping the pixels where they are.
            handed.insert(dirty.data());
            bands.buffers->give(std::move(dirty));
        }
        bands.buffers->give(noisy_page(size.width + 1, BAND_ROWS));
        std::vector<std::uint8_t> buffered;
        written = write_pdf(bands, options, [&](std::span<const std::uint8_t> piece) {
            buffered.insert(buffered.end(), piece.begin(), piece.end());
            return util::Status();
        });
        ASSERT_TRUE(written.ok()) << written.message();
        EXPECT_TRUE(buffered == *whole) << "sizes " << buffered.size() << " and " << whole->size();
        // The page of 300 rows has just two bands, so 2 is the highest count that both sizes can
        // reach.
        EXPECT_GE(in_handed.load(), 2) << "bands drawn in the images handed in";
        // Three images of the page's width and one of another width went in, hence at least four
        // afterwards.
        EXPECT_GE(bands.buffers->size(), 4u) << "every image given back";
        EXPECT_FALSE(bands.buffers->take(size.width + 1, BAND_ROWS, Mode::RGB).empty()) << "the image of another width is left";
    }
}

TEST(PdfWriter, ABandThatCannotBeDrawnFailsTheSaveAndLeavesNoFile)
{
    std::string path = output_dir() + "/failed-band.pdf";
    std::filesystem::remove(path);
    // Bands that start above row 1000 succeed and later ones fail, so the error arises partway
    // through the page rather than at its first band. Its message must reach the caller unchanged.
    BandSource bands { .width = 800, .height = 2000, .mode = Mode::RGB, .draw = [](Image&, int first_row) {
                          return first_row >= 1000 ? util::Status::failure("Card 4: no memory.") : util::Status();
                      } };
    util::Status saved = save_pdf(bands, path, { .dpi = 600 });
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.message(), "Card 4: no memory.");
    EXPECT_FALSE(std::filesystem::exists(path));
    // A drawing that runs out of memory says so.
    bands.draw = [](Image&, int) -> util::Status { throw std::bad_alloc(); };
    EXPECT_EQ(save_pdf(bands, path, { .dpi = 600 }).message(), "Not enough memory to draw the page.");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PdfWriter, RefusesAZeroResolutionAndLeavesNoFile)
{
    std::string path = output_dir() + "/zero-dpi.pdf";
    std::filesystem::remove(path);
    // The resolution is the divisor in the page size, so zero has no meaningful result and must be
    // refused.
    EXPECT_FALSE(save_pdf(new_image(10, 10, Mode::RGB, kWhite), path, { .dpi = 0 }).ok());
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
