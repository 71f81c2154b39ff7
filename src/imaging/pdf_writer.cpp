/*
 * Wraps one JPEG in a single-page PDF and hands the bytes to a sink, a vector or a file. Both
 * write_pdf overloads check the options, encode the whole JPEG in memory and then call
 * write_document, so a failed check or encoding reaches the sink with nothing written.
 * write_document emits the objects in a fixed order through an ObjectWriter, which counts bytes so
 * that the closing cross-reference table can point back at them. encode_pdf and save_pdf differ
 * from write_pdf just in the sink they supply.
 */
#include "imaging/pdf_writer.hpp"

#include "imaging/file_output.hpp"
#include "imaging/jpeg_writer.hpp"
#include "platform/local_time.hpp"
#include "util/utf8.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <new>

namespace imaging {

namespace {

// PDF numbers must not depend on the process's locale (a decimal comma breaks the file).
std::string number(double value)
{
    std::array<char, 64> buffer {};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 4);
    // The trimming ends once the point itself is gone, so zeros of the whole part survive:
    // "600.0000" becomes "600", not "6".
    std::string text(buffer.data(), result.ptr);
    // "595.2000" reads as well as "595.2", and the shorter form is what readers print back.
    while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.'))
        text.pop_back();
    return text;
}

// A text string of the information dictionary: a literal string when it is printable ASCII, else
// UTF-16BE with its byte-order mark, the one form every reader decodes whatever the language.
std::string text_string(const std::string& text)
{
    bool ascii = true;
    // Read as unsigned char, so the bytes of a multi-byte UTF-8 character count as 0x80 and above
    // and fail the test; control characters fail it too and also take the hexadecimal form.
    for (unsigned char c : text)
        ascii = ascii && c >= 0x20 && c < 0x7F;
    std::string out;
    if (ascii) {
        out = "(";
        for (char c : text) {
            // An unescaped parenthesis could end the literal early or leave it open, and a
            // backslash would start an escape.
            if (c == '(' || c == ')' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + ")";
    }
    // Two hexadecimal digits a byte after the mark: "é" (U+00E9) gives the digits FEFF00E9.
    out = "<FEFF";
    for (unsigned char byte : utf8::to_utf16be(text)) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        out += hex;
    }
    return out + ">";
}

// "D:YYYYMMDDHHmmSS+HH'mm'" in local time, as readers show it.
std::string pdf_date(std::chrono::system_clock::time_point when)
{
    // The result carries its own parentheses and goes into the dictionary as it is, without
    // text_string.
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local = platform::local_time(seconds);
    // The offset from UTC without tm_gmtoff, which not every C library has: the UTC time read as a
    // local time (with the same daylight-saving flag) lies exactly that offset before the moment.
    std::tm utc = platform::utc_time(seconds);
    utc.tm_isdst = local.tm_isdst;
    // At 12:00 UTC in a zone two hours ahead, the UTC fields read as local time mean 10:00 UTC, so
    // the difference is +7200 seconds and the suffix becomes +02'00'. A zone behind UTC gives a
    // negative offset.
    long offset = static_cast<long>(seconds - std::mktime(&utc));
    char text[96];
    if (offset == 0) {
        std::snprintf(text, sizeof text, "(D:%04d%02d%02d%02d%02d%02dZ)", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
    } else {
        // The sign is taken off first and written separately, so that division and remainder work
        // on a positive number: -12600 seconds is 210 minutes, written -03'30'. Seconds are capped
        // at 59 because tm_sec may be 60 in a leap second.
        long minutes = (offset < 0 ? -offset : offset) / 60;
        std::snprintf(text, sizeof text, "(D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld')", local.tm_year + 1900, local.tm_mon + 1,
            local.tm_mday, local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), offset > 0 ? '+' : '-', minutes / 60, minutes % 60);
    }
    return text;
}

// The image as it goes into the page: RGBA laid on white, as the paper shows a transparent picture.
Image flatten_on_white(const Image& image)
{
    // The source must be RGBA, since the loop steps four bytes a pixel. The new image starts
    // uninitialised and the loops fill every pixel.
    Image flattened = Image::for_overwrite(image.width(), image.height(), Mode::RGB);
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* source = image.row(y);
        std::uint8_t* target = flattened.row(y);
        for (int x = 0; x < image.width(); ++x, source += 4, target += 3) {
            // Adding 127 before the division rounds to nearest. Black at alpha 128 gives (0 + 255
            // × 127 + 127) / 255 = 127; alpha 0 gives exactly 255 and alpha 255 the source value
            // unchanged.
            unsigned alpha = source[3];
            for (int c = 0; c < 3; ++c)
                target[c] = static_cast<std::uint8_t>((source[c] * alpha + 255u * (255u - alpha) + 127u) / 255u);
        }
    }
    return flattened;
}

// Fields that are not set leave no entry. With none set the result is empty, which write_document
// takes as the sign to leave out the whole object and its reference.
std::string info_dictionary(const PdfInfo& info)
{
    std::string entries;
    if (!info.title.empty())
        entries += " /Title " + text_string(info.title);
    if (!info.author.empty())
        entries += " /Author " + text_string(info.author);
    if (!info.producer.empty())
        entries += " /Producer " + text_string(info.producer);
    if (info.created)
        entries += " /CreationDate " + pdf_date(*info.created);
    if (info.modified)
        entries += " /ModDate " + pdf_date(*info.modified);
    return entries.empty() ? std::string() : "<<" + entries + " >>";
}

// Counts what goes out, so the cross-reference table can name each object's offset.
class ObjectWriter {
public:
    // Keeps a reference to the sink, so the sink must outlive the writer.
    explicit ObjectWriter(const ByteSink& sink) : m_sink(sink) {}

    util::Status write(std::string_view text) { return write_bytes({ reinterpret_cast<const std::uint8_t*>(text.data()), text.size() }); }
    util::Status write_bytes(std::span<const std::uint8_t> bytes)
    {
        // Counted before the sink has answered, so after a failed write the offset no longer
        // matches the output; the caller has to stop at the first failure.
        m_offset += bytes.size();
        return m_sink(bytes);
    }
    // Objects are numbered 1, 2, … in the order they are begun.
    util::Status begin_object()
    {
        // Taken before the header goes out, because a cross-reference entry must point at the
        // object's number, not at its body.
        m_offsets.push_back(m_offset);
        return write(std::to_string(m_offsets.size()) + " 0 obj\n");
    }
    // Has to be the last call: it lists the objects begun so far. `root` and `info` are object
    // numbers, with 0 for `info` meaning there is none.
    util::Status finish(int root, int info)
    {
        // Saved before the table is written, as startxref names the table's first byte.
        std::size_t xref = m_offset;
        // One more than the objects begun, for entry 0, the head of the free list.
        std::size_t count = m_offsets.size() + 1;
        std::string table = "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
        for (std::size_t offset : m_offsets) {
            std::array<char, 24> entry {};
            // Readers find an entry by multiplying its number by 20 bytes, so the space before the
            // newline is needed: 10 digits, space, 5 digits, space, letter, space, newline.
            std::snprintf(entry.data(), entry.size(), "%010zu 00000 n \n", offset);
            table += entry.data();
        }
        table += "trailer\n<< /Size " + std::to_string(count) + " /Root " + std::to_string(root) + " 0 R";
        if (info > 0)
            table += " /Info " + std::to_string(info) + " 0 R";
        table += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return write(table);
    }

private:
    const ByteSink& m_sink;
    std::size_t m_offset = 0;
    // Element i belongs to object i + 1.
    std::vector<std::size_t> m_offsets;
};

// What both kinds of page check before anything is encoded.
util::Status check_options(const PdfOptions& options)
{
    // Written as a negated comparison so that NaN is refused as well; the size tests below do the
    // same.
    if (!(options.dpi > 0))
        return util::Status::failure("A PDF needs a resolution above 0 dpi.");
    const PdfPlacement* placement = options.placement ? &*options.placement : nullptr;
    if (placement && !(placement->page_width > 0 && placement->page_height > 0))
        return util::Status::failure("The paper has no size.");
    if (placement && !(placement->image.width > 0 && placement->image.height > 0))
        return util::Status::failure("The page image has no room on the paper.");
    return {};
}

JpegOptions page_jpeg(const PdfOptions& options)
{
    // The page's content stream sets the size on paper, so the JPEG's own resolution plays no part
    // in it.
    return { .quality = options.jpeg_quality, .optimize = false, .subsampling = Subsampling::Chroma420, .dpi = 0 };
}

// The document around the page's JPEG, of an image of `pixels_w` × `pixels_h` in `mode`.
util::Status write_document(int pixels_w, int pixels_h, Mode mode, const detail::EncodedJpeg& jpeg, const PdfOptions& options, const ByteSink& sink);

} // namespace

util::Status write_pdf(const Image& image, const PdfOptions& options, const ByteSink& sink)
{
    if (util::Status checked = check_options(options); !checked)
        return checked;
    if (image.empty())
        return util::Status::failure("An empty image cannot be saved as PDF.");

    // A placeholder failure, so that the result can be assigned inside the try block and read
    // after it.
    util::Result<detail::EncodedJpeg> jpeg = util::Result<detail::EncodedJpeg>::failure("");
    try {
        // JPEG carries no alpha; only an RGBA image needs a copy without it, laid on white.
        std::optional<Image> opaque;
        if (image.mode() == Mode::RGBA)
            opaque = flatten_on_white(image);
        jpeg = detail::encode_jpeg_bands(opaque ? *opaque : image, page_jpeg(options));
    } catch (const std::bad_alloc&) {
        return util::Status::failure("Not enough memory to encode the page.");
    }
    if (!jpeg)
        return jpeg.error();
    // Outside the try block, so the memory message covers flattening and encoding alone. RGBA is
    // declared as RGB because the flattened copy is what was encoded.
    return write_document(image.width(), image.height(), image.mode() == Mode::L ? Mode::L : Mode::RGB, *jpeg, options, sink);
}

util::Status write_pdf(const BandSource& page, const PdfOptions& options, const ByteSink& sink)
{
    if (util::Status checked = check_options(options); !checked)
        return checked;
    if (page.width < 1 || page.height < 1)
        return util::Status::failure("An empty image cannot be saved as PDF.");
    util::Result<detail::EncodedJpeg> jpeg = util::Result<detail::EncodedJpeg>::failure("");
    try {
        jpeg = detail::encode_jpeg_bands(page, page_jpeg(options));
    } catch (const std::bad_alloc&) {
        return util::Status::failure("Not enough memory to encode the page.");
    }
    if (!jpeg)
        return jpeg.error();
    return write_document(page.width, page.height, page.mode, *jpeg, options, sink);
}

namespace {

// The objects refer to one another by literal numbers, so the order of the begin_object calls must
// stay 1 catalog, 2 page tree, 3 page, 4 image, 5 content, 6 information.
util::Status write_document(int pixels_w, int pixels_h, Mode mode, const detail::EncodedJpeg& jpeg, const PdfOptions& options, const ByteSink& sink)
{
    const PdfPlacement* placement = options.placement ? &*options.placement : nullptr;
    // PDF units are 1/72 inch: 2480 pixels at 300 dpi make 595.2. Without a placement the page is
    // exactly as large as the image.
    std::string width = number(pixels_w * 72.0 / options.dpi);
    std::string height = number(pixels_h * 72.0 / options.dpi);
    // A PDF image fills a unit square, which the cm matrix stretches to the wanted size; q and Q
    // keep that change to this drawing.
    std::string content = "q " + width + " 0 0 " + height + " 0 0 cm /Im1 Do Q\n";
    if (placement) {
        // With a placement the paper and the image rectangle set the sizes, and the dpi no longer
        // affects them. The values pass through unconverted, so they are in points, with y running
        // up from the bottom edge.
        width = number(placement->page_width);
        height = number(placement->page_height);
        const PdfRect& at = placement->image;
        content = "q " + number(at.width) + " 0 0 " + number(at.height) + " " + number(at.x) + " " + number(at.y) + " cm /Im1 Do Q\n";
    }
    std::string info = info_dictionary(options.info);
    const char* colour_space = mode == Mode::L ? "/DeviceGray" : "/DeviceRGB";

    ObjectWriter pdf(sink);
    util::Status status = pdf.write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Each step runs only while the status is good, so the first failure ends the output and is
    // what the caller gets.
    if (status) status = pdf.begin_object(); // 1
    if (status) status = pdf.write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    if (status) status = pdf.begin_object(); // 2
    if (status) status = pdf.write("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    if (status) status = pdf.begin_object(); // 3
    if (status)
        status = pdf.write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height
            + "] /Resources << /XObject << /Im1 4 0 R >> >> /Contents 5 0 R >>\nendobj\n");
    if (status) status = pdf.begin_object(); // 4
    if (status)
        status = pdf.write("<< /Type /XObject /Subtype /Image /Width " + std::to_string(pixels_w) + " /Height "
            + std::to_string(pixels_h) + " /ColorSpace " + colour_space + " /BitsPerComponent 8 /Filter /DCTDecode /Length "
            + std::to_string(jpeg.size()) + " >>\nstream\n");
    // Passed through the writer rather than straight to the sink, as the offsets of later objects
    // depend on these bytes being counted. Their number must equal the /Length written above.
    if (status) status = jpeg.write_to([&](std::span<const std::uint8_t> piece) { return pdf.write_bytes(piece); });
    if (status) status = pdf.write("\nendstream\nendobj\n");
    if (status) status = pdf.begin_object(); // 5
    // The content ends in its own newline, which /Length includes, so endstream starts on a new
    // line.
    if (status) status = pdf.write("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n");
    if (status && !info.empty()) {
        status = pdf.begin_object(); // 6
        if (status) status = pdf.write(info + "\nendobj\n");
    }
    if (status) status = pdf.finish(1, info.empty() ? 0 : 6);
    return status;
}

} // namespace

util::Result<std::vector<std::uint8_t>> encode_pdf(const Image& image, const PdfOptions& options)
{
    std::vector<std::uint8_t> bytes;
    // This sink reports success for every piece, so a failure here comes from the checks or the
    // encoding.
    util::Status written = write_pdf(image, options, [&](std::span<const std::uint8_t> piece) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return util::Status();
    });
    if (!written)
        return written.error();
    return bytes;
}

util::Status save_pdf(const Image& image, const std::string& path, const PdfOptions& options)
{
    // Refused before a file is made, so a bad resolution leaves nothing behind.
    if (!(options.dpi > 0))
        return util::Status::failure("A PDF needs a resolution above 0 dpi.");
    // The other checks and the encoding run inside the callback, where write_pdf repeats the dpi
    // test for callers that bring their own sink.
    return detail::write_file_replacing(path, [&](const ByteSink& sink) { return write_pdf(image, options, sink); });
}

util::Status save_pdf(const BandSource& page, const std::string& path, const PdfOptions& options)
{
    if (!(options.dpi > 0))
        return util::Status::failure("A PDF needs a resolution above 0 dpi.");
    return detail::write_file_replacing(path, [&](const ByteSink& sink) { return write_pdf(page, options, sink); });
}

} // namespace imaging
