/*
 * Checks how a resized page becomes a file: the typed target size, format and whole-number fields
 * are parsed first, then one noise image goes through the JPEG, PNG and PDF writers and is read
 * back from disk. The size functions are compared with real file lengths, because a search for a
 * target is only as good as its measurements. The tests share one output folder, and the failure
 * test inspects that whole folder for temporary files.
 */
#include "doc_resize_studio/doc_export.hpp"

#include "doc_resize_studio/decimal_text.hpp"

#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "pdf/document.hpp"

#include <gtest/gtest.h>

#include "test_output.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// Noise compresses badly, so every quality step and every shrink shows in the encoded size.
imaging::Image noise(int width, int height)
{
    imaging::Image image(width, height, imaging::Mode::RGB);
    // The fixed seed gives the same pixels in each run, so encoded sizes can be compared between
    // separate calls and separate tests.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < image.byte_size(); ++i)
        image.data()[i] = static_cast<std::uint8_t>(random());
    return image;
}

std::filesystem::path output_dir()
{
    return testing_support::test_output_folder("doc_resize");
}

TEST(DocResizeTarget, TargetTextsAndUnits)
{
    // An empty `bytes` means the text sets no target, which still counts as success; the loop
    // below therefore asserts `ok()` for blank, zero and negative text too.
    struct Case {
        const char* text;
        const char* unit;
        std::optional<std::int64_t> bytes;
    };
    // A fraction of a byte is cut off: 1.9 KB is 1945.6 bytes and gives 1945. A unit other than MB
    // in either case counts as KB, so 2 "GB" is 2048, and 0.5 KB, being 512 bytes, falls below the
    // 1024-byte floor.
    const Case cases[] = {
        { "", "KB", std::nullopt },
        { "  ", "KB", std::nullopt },
        { "abc", "KB", std::nullopt },
        { "0x10", "KB", std::nullopt },
        { "0", "KB", std::nullopt },
        { "-5", "KB", std::nullopt },
        { "0.5", "KB", std::nullopt },
        { "1", "KB", 1024 },
        { " 1e3 ", "KB", 1'024'000 },
        { "0.5", "MB", 524'288 },
        { "0.5", "mb", 524'288 },
        { "2", "GB", 2048 },
        { "1.9", "KB", 1945 },
        { "0.9990234375", "KB", std::nullopt }, // 1023 bytes: under 1 KB, ignored
    };
    for (const auto& c : cases) {
        auto bytes = doc_resize::target_bytes(c.text, c.unit);
        ASSERT_TRUE(bytes.ok()) << c.text;
        EXPECT_EQ(*bytes, c.bytes) << c.text << " " << c.unit;
    }
    // These texts are errors rather than absent targets: 1e400 is beyond the range of a double,
    // and neither infinity nor NaN can become a byte count.
    for (const char* text : { "inf", "nan", "1e400" })
        EXPECT_FALSE(doc_resize::target_bytes(text, "KB").ok()) << text;
}

TEST(DocResizeTarget, OutputFormatsAndWholeNumberFields)
{
    EXPECT_EQ(doc_resize::output_format("jpg").kind, doc_resize::OutputKind::Jpeg);
    EXPECT_EQ(doc_resize::output_format("Png").extension, ".png");
    // An unknown format name is not an error; it falls back to PDF.
    auto pdf = doc_resize::output_format("anything");
    EXPECT_EQ(pdf.kind, doc_resize::OutputKind::Pdf);
    EXPECT_EQ(pdf.type_name, "PDF Document");
    EXPECT_EQ(pdf.pattern, "*.pdf");

    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // Fractions are cut toward zero, so 300.7 gives 300 and -0.5 gives 0. The lowest int is
    // spelled -2147483647 - 1 because the literal 2147483648 does not fit an int.
    const Case cases[] = {
        { "300", 300 }, { " 300.7 ", 300 }, { "3e2", 300 }, { "-0.5", 0 }, { "", std::nullopt },
        { "abc", std::nullopt }, { "inf", std::nullopt }, { "1e20", std::nullopt },
        // The ends of an int are whole numbers; one past them is not.
        { "2147483647", 2147483647 }, { "-2147483648", -2147483647 - 1 }, { "2147483648", std::nullopt },
        { "-2147483649", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc_resize::parse_whole_number(c.text), c.value) << c.text;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

TEST(DocResizeWriters, JpegAndPngCarryTheDpiAndMeetTheTarget)
{
    auto dir = output_dir();
    auto image = noise(400, 300);
    // The size at quality 64 becomes the JPEG target below, so a save that starts at 92 has to
    // come down to meet it.
    auto at64 = doc_resize::encoded_jpeg_size(image, 64);
    ASSERT_TRUE(at64.ok());
    struct Case {
        const char* name; // the format decides, not the name
        bool jpeg;
        std::optional<std::int64_t> target;
    };
    const Case cases[] = {
        { "jpeg_named.png", true, static_cast<std::int64_t>(*at64) },
        { "plain.jpg", true, std::nullopt },
        { "small.png", false, 100 * 1024 },
    };
    for (const auto& c : cases) {
        auto path = dir / c.name;
        auto status = c.jpeg ? doc_resize::save_jpeg(image, path.string(), 300, c.target, 92)
                             : doc_resize::save_png(image, path.string(), 300, c.target);
        ASSERT_TRUE(status.ok()) << c.name;
        auto bytes = read_bytes(path);
        // The noise is 400 × 300 × 3 = 360,000 raw bytes and hardly compresses, so a PNG reaches
        // 102,400 bytes only by losing pixels. That is why the width is checked only where no
        // target is set.
        if (c.target) {
            EXPECT_LE(static_cast<std::int64_t>(bytes.size()), *c.target) << c.name;
        }
        EXPECT_EQ(bytes[0], c.jpeg ? 0xFF : 0x89) << c.name;
        auto resolution = imaging::read_resolution(bytes);
        ASSERT_TRUE(resolution.ok());
        // PNG stores whole pixels per metre: 300 DPI becomes 11811, which reads back as about
        // 299.999, hence the tolerance.
        EXPECT_NEAR(resolution->x_dpi, 300, 0.5) << c.name;
        EXPECT_NEAR(resolution->y_dpi, 300, 0.5) << c.name;
        auto decoded = imaging::decode(bytes);
        ASSERT_TRUE(decoded.ok());
        if (!c.target) {
            EXPECT_EQ(decoded->width(), 400);
        }
    }
    // What the search measures is what the writers write: a DPI changes the headers' values, not their length.
    ASSERT_TRUE(doc_resize::save_png(image, (dir / "plain.png").string(), 300, std::nullopt).ok());
    auto jpeg_measured = doc_resize::encoded_jpeg_size(image, 92);
    auto png_measured = doc_resize::encoded_png_size(image);
    ASSERT_TRUE(jpeg_measured.ok() && png_measured.ok());
    EXPECT_EQ(*jpeg_measured, std::filesystem::file_size(dir / "plain.jpg"));
    EXPECT_EQ(*png_measured, std::filesystem::file_size(dir / "plain.png"));
    EXPECT_EQ(doc_resize::file_stem("/tmp/scan.pdf"), "scan");
    EXPECT_EQ(doc_resize::file_stem("a.tar.gz"), "a.tar");
}

TEST(DocResizeWriters, PdfPageMeasuresThePixelsAtTheDpi)
{
    // A file named in Devanagari is written and read under that name.
    auto path = output_dir() / "दस्तावेज़.pdf";
    auto image = noise(600, 300);
    ASSERT_TRUE(doc_resize::save_pdf(image, path.string(), 150, doc_resize::file_stem(path.string()), std::chrono::system_clock::now()).ok());
    auto document = pdf::Document::open(path);
    ASSERT_TRUE(document.ok()) << document.message();
    ASSERT_EQ(document->page_count(), 1);
    auto size = document->page_size(0);
    ASSERT_TRUE(size.ok());
    // 600 pixels at 150 DPI are 4 inches, or 288 points; 300 pixels are 2 inches, or 144 points.
    EXPECT_NEAR(size->width, 288, 0.01);
    EXPECT_NEAR(size->height, 144, 0.01);
}

TEST(DocResizeWriters, FailuresLeaveNoFile)
{
    auto dir = output_dir();
    auto image = noise(60, 40);
    auto pdf_path = dir / "dpi0.pdf";
    // The output folder can hold a file from an earlier run, which would make the check for
    // absence below meaningless.
    std::filesystem::remove(pdf_path);
    EXPECT_FALSE(doc_resize::save_pdf(image, pdf_path.string(), 0, "dpi0", std::chrono::system_clock::now()).ok());
    EXPECT_FALSE(std::filesystem::exists(pdf_path));
    auto missing = dir / "no-such-folder" / "out.jpg";
    EXPECT_FALSE(doc_resize::save_jpeg(image, missing.string(), 300, std::nullopt, 92).ok());
    EXPECT_FALSE(std::filesystem::exists(missing));
    // A failed save must not leave its temporary file behind either, so the whole folder is
    // searched for names containing ".tmp".
    auto left_over = std::filesystem::directory_iterator(dir);
    for (const auto& entry : left_over)
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

} // namespace
