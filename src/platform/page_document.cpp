#include "platform/page_document.hpp"

#include "imaging/codec.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr double POINTS_PER_INCH = 72.0;
constexpr double HUNDREDTH_MM_PER_INCH = 2540.0;
// The page travels as a JPEG: a 600-dpi page compresses in a fraction of the time deflate needs for
// its raw pixels, and at this quality the print is indistinguishable from the original.
constexpr int PAGE_JPEG_QUALITY = 95;
constexpr std::size_t OUTPUT_CHUNK = 256 * 1024;

double to_points(int hundredth_mm) { return hundredth_mm * POINTS_PER_INCH / HUNDREDTH_MM_PER_INCH; }

int to_pixels(int hundredth_mm, int dpi) { return static_cast<int>(std::lround(hundredth_mm * static_cast<double>(dpi) / HUNDREDTH_MM_PER_INCH)); }

// PDF numbers must not depend on the process's locale (a decimal comma breaks the file).
std::string number(double value)
{
    std::array<char, 64> buffer {};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 3);
    return std::string(buffer.data(), result.ptr);
}

// Counts what goes out, so the cross-reference table can name each object's offset.
class PdfWriter {
public:
    explicit PdfWriter(const ByteSink& sink) : m_sink(sink) {}

    util::Status write(std::string_view text) { return write_bytes({ reinterpret_cast<const std::uint8_t*>(text.data()), text.size() }); }
    util::Status write_bytes(std::span<const std::uint8_t> bytes)
    {
        m_offset += bytes.size();
        return m_sink(bytes);
    }
    util::Status begin_object(int number)
    {
        if (static_cast<std::size_t>(number) >= m_offsets.size())
            m_offsets.resize(number + 1);
        m_offsets[number] = m_offset;
        return write(std::to_string(number) + " 0 obj\n");
    }
    util::Status finish(int root)
    {
        std::size_t xref = m_offset;
        std::string table = "xref\n0 " + std::to_string(m_offsets.size()) + "\n0000000000 65535 f \n";
        for (std::size_t i = 1; i < m_offsets.size(); ++i) {
            std::array<char, 24> entry {};
            std::snprintf(entry.data(), entry.size(), "%010zu 00000 n \n", m_offsets[i]);
            table += entry.data();
        }
        table += "trailer\n<< /Size " + std::to_string(m_offsets.size()) + " /Root " + std::to_string(root) + " 0 R >>\n";
        table += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return write(table);
    }

private:
    const ByteSink& m_sink;
    std::size_t m_offset = 0;
    std::vector<std::size_t> m_offsets { 0 };
};

// The page as it goes into the PDF: L and RGB as they are, RGBA laid on white (JPEG has no alpha).
const imaging::Image& opaque_page(const imaging::Image& image, imaging::Image& flattened)
{
    if (image.mode() != imaging::Mode::RGBA)
        return image;
    flattened = imaging::Image(image.width(), image.height(), imaging::Mode::RGB);
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* source = image.row(y);
        std::uint8_t* target = flattened.row(y);
        for (int x = 0; x < image.width(); ++x, source += 4, target += 3) {
            unsigned alpha = source[3];
            for (int c = 0; c < 3; ++c)
                target[c] = static_cast<std::uint8_t>((source[c] * alpha + 255u * (255u - alpha) + 127u) / 255u);
        }
    }
    return flattened;
}

} // namespace

PrintableArea PageGeometry::printable_area() const
{
    return PrintableArea {
        to_pixels(media_width - margin_left - margin_right, dpi_x),
        to_pixels(media_length - margin_top - margin_bottom, dpi_y),
        dpi_x,
        dpi_y,
    };
}

PdfRect place_on_page(const PageGeometry& geometry, const Placement& placement)
{
    PixelRect box = placement.box_on(geometry.printable_area());
    double x_scale = POINTS_PER_INCH / geometry.dpi_x;
    double y_scale = POINTS_PER_INCH / geometry.dpi_y;
    double top = to_points(geometry.margin_top) + box.y * y_scale;
    double height = box.height * y_scale;
    return PdfRect {
        to_points(geometry.margin_left) + box.x * x_scale,
        to_points(geometry.media_length) - top - height,
        box.width * x_scale,
        height,
    };
}

util::Status write_page_pdf(const imaging::Image& image, const PageGeometry& geometry, const PdfRect& rect,
    const ByteSink& sink)
{
    if (image.empty())
        return util::Status::failure("The page image is empty.");
    if (geometry.media_width <= 0 || geometry.media_length <= 0)
        return util::Status::failure("The paper has no size.");
    if (!(rect.width > 0 && rect.height > 0))
        return util::Status::failure("The page image has no room on the paper.");

    util::Result<std::vector<std::uint8_t>> jpeg = util::Result<std::vector<std::uint8_t>>::failure("");
    try {
        imaging::Image flattened;
        jpeg = imaging::encode_jpeg(opaque_page(image, flattened),
            { .quality = PAGE_JPEG_QUALITY, .optimize = false, .subsampling = imaging::Subsampling::Chroma420, .dpi = 0 });
    } catch (const std::bad_alloc&) {
        return util::Status::failure("Not enough memory to encode the page.");
    }
    if (!jpeg)
        return jpeg.error();

    PdfWriter pdf(sink);
    const char* colour_space = image.mode() == imaging::Mode::L ? "/DeviceGray" : "/DeviceRGB";
    std::string content = "q " + number(rect.width) + " 0 0 " + number(rect.height) + " " + number(rect.x) + " "
        + number(rect.y) + " cm /Im0 Do Q\n";

    util::Status status = pdf.write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    if (status) status = pdf.begin_object(1);
    if (status) status = pdf.write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    if (status) status = pdf.begin_object(2);
    if (status) status = pdf.write("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    if (status) status = pdf.begin_object(3);
    if (status)
        status = pdf.write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(to_points(geometry.media_width)) + " "
            + number(to_points(geometry.media_length)) + "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>\nendobj\n");
    if (status) status = pdf.begin_object(4);
    if (status)
        status = pdf.write("<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.width()) + " /Height "
            + std::to_string(image.height()) + " /ColorSpace " + colour_space + " /BitsPerComponent 8 /Filter /DCTDecode /Length "
            + std::to_string(jpeg->size()) + " >>\nstream\n");
    // Handed on in pieces, so the sink sees the same steady stream of writes as before.
    for (std::size_t done = 0; status && done < jpeg->size(); done += OUTPUT_CHUNK)
        status = pdf.write_bytes(std::span<const std::uint8_t>(*jpeg).subspan(done, std::min(OUTPUT_CHUNK, jpeg->size() - done)));
    if (status) status = pdf.write("\nendstream\nendobj\n");
    if (status) status = pdf.begin_object(5);
    if (status) status = pdf.write("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n");
    if (status) status = pdf.finish(1);
    return status;
}

} // namespace platform
