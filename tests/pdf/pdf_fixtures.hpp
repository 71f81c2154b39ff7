#pragma once
// Small PDFs written from scratch, and qpdf run on them, for the pdf tests and the render benchmark.
#include "test_system.hpp"

#include "util/path_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>


namespace pdf_fixtures {

struct Box {
    double x0, y0, x1, y1; // PDF user space, y upwards
};

struct Fill {
    Box box;
    double r, g, b; // 0..1
};

struct Picture {
    Box box;
    int width, height;
    std::vector<std::uint8_t> rgb; // width * height * 3 bytes
    // When set, the image stream holds these bytes under this filter ("/DCTDecode", "/FlateDecode")
    // instead of `rgb`; the stream's /Length is always the length of what it holds.
    std::string filter = {};
    std::string encoded = {};
};

struct Page {
    Box media_box { 0, 0, 612, 792 };
    int rotate = 0;
    std::vector<Fill> fills;                // drawn by the page's content stream
    std::optional<Fill> square_annotation; // a /Square annotation whose appearance fills its box
    std::vector<Picture> pictures;
    std::string extra_content;             // more operators; font /F1 is Helvetica
};

inline std::string number(double value)
{
    std::ostringstream out;
    out.precision(10);
    out << value;
    return out.str();
}

inline std::string box_array(const Box& box)
{
    // Appended in turn: gcc 12 at -O3 (the Windows build) warns of a false overlap in "[" + text.
    std::string array = "[";
    for (double value : { box.x0, box.y0, box.x1, box.y1 })
        array += number(value) + " ";
    array.back() = ']';
    return array;
}

inline std::string fill_operators(const Fill& fill, double dx = 0, double dy = 0)
{
    return number(fill.r) + " " + number(fill.g) + " " + number(fill.b) + " rg " + number(fill.box.x0 - dx) + " "
        + number(fill.box.y0 - dy) + " " + number(fill.box.x1 - fill.box.x0) + " " + number(fill.box.y1 - fill.box.y0)
        + " re f\n";
}

// `header`, then the objects numbered 1, 2, … in order (object 1 the catalog), the cross-reference
// table and the trailer: a whole, well-formed file.
inline std::string with_cross_references(std::string out, const std::vector<std::string>& objects)
{
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A complete PDF with a correct cross-reference table.
inline std::string build_pdf(const std::vector<Page>& pages)
{
    std::vector<std::string> objects; // objects[i] is object number i + 1
    auto add = [&objects](std::string body) {
        objects.push_back(std::move(body));
        return static_cast<int>(objects.size());
    };
    auto stream = [](const std::string& dictionary, const std::string& data) {
        return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add(""); // the page tree, filled in once the pages have numbers
    int font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    for (const Page& page : pages) {
        std::string content;
        std::string pictures;
        for (const Fill& fill : page.fills)
            content += fill_operators(fill);
        for (std::size_t i = 0; i < page.pictures.size(); ++i) {
            const Picture& picture = page.pictures[i];
            std::string pixels = picture.filter.empty() ? std::string(picture.rgb.begin(), picture.rgb.end()) : picture.encoded;
            int image = add(stream("/Type /XObject /Subtype /Image /Width " + std::to_string(picture.width) + " /Height "
                    + std::to_string(picture.height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8"
                    + (picture.filter.empty() ? "" : " /Filter " + picture.filter),
                pixels));
            std::string name = "/Im" + std::to_string(i);
            pictures += name + " " + std::to_string(image) + " 0 R ";
            content += "q " + number(picture.box.x1 - picture.box.x0) + " 0 0 " + number(picture.box.y1 - picture.box.y0)
                + " " + number(picture.box.x0) + " " + number(picture.box.y0) + " cm " + name + " Do Q\n";
        }
        content += page.extra_content;
        int contents = add(stream("", content));
        std::string annots;
        if (page.square_annotation) {
            const Fill& square = *page.square_annotation;
            Box own { 0, 0, square.box.x1 - square.box.x0, square.box.y1 - square.box.y0 };
            int appearance = add(stream("/Type /XObject /Subtype /Form /BBox " + box_array(own),
                fill_operators(square, square.box.x0, square.box.y0)));
            int annotation = add("<< /Type /Annot /Subtype /Square /Rect " + box_array(square.box) + " /F 4 /AP << /N "
                + std::to_string(appearance) + " 0 R >> >>");
            annots = " /Annots [" + std::to_string(annotation) + " 0 R]";
        }
        int number_of_page = add("<< /Type /Page /Parent 2 0 R /MediaBox " + box_array(page.media_box) + " /Rotate "
            + std::to_string(page.rotate) + " /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> /XObject << "
            + pictures + ">> >> /Contents " + std::to_string(contents) + " 0 R" + annots + " >>");
        kids += std::to_string(number_of_page) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";

    return with_cross_references("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", objects);
}

// Damaged copies of a good file, as incomplete downloads and careless edits leave them. Each keeps the
// length of what it changes, so the cross-reference table still points where it did.
namespace damage {

// The first `length` bytes: a download cut off.
inline std::string cut(const std::string& pdf, std::size_t length)
{
    return pdf.substr(0, std::min(length, pdf.size()));
}

// The `fraction` first part.
inline std::string cut_at(const std::string& pdf, double fraction)
{
    return cut(pdf, static_cast<std::size_t>(static_cast<double>(pdf.size()) * fraction));
}

// Every `from` replaced by `to` of the same length; throws when `from` is not there.
inline std::string replaced(std::string pdf, const std::string& from, const std::string& to)
{
    if (from.size() != to.size())
        throw std::logic_error("a replacement must keep the length");
    std::size_t at = pdf.find(from);
    if (at == std::string::npos)
        throw std::logic_error("\"" + from + "\" is not in the file");
    for (; at != std::string::npos; at = pdf.find(from, at + to.size()))
        pdf.replace(at, from.size(), to);
    return pdf;
}

// An encrypted file whose trailer lost its /Encrypt entry: it opens without a password and its
// streams read as noise.
inline std::string without_encrypt(std::string pdf)
{
    std::size_t at = pdf.find("/Encrypt ");
    if (at == std::string::npos)
        throw std::logic_error("the file is not encrypted");
    std::size_t end = pdf.find('R', at);
    pdf.replace(at, end + 1 - at, std::string(end + 1 - at, ' '));
    return pdf;
}

// The page tree's first kid lost: its object holds null, as a file whose page went missing reads.
inline std::string without_page_object(std::string pdf)
{
    std::size_t at = pdf.find("/Kids [");
    if (at == std::string::npos)
        throw std::logic_error("no page tree");
    at += 7;
    std::size_t digits = pdf.find(' ', at);
    std::string header = "\n"; // appended in turn, as in box_array
    header += pdf.substr(at, digits - at) + " 0 obj\n";
    std::size_t body = pdf.find(header);
    if (body == std::string::npos)
        throw std::logic_error("the first page's object is not in the file");
    body += header.size();
    std::size_t end = pdf.find("\nendobj", body);
    pdf.replace(body, end - body, "null" + std::string(end - body - 4, ' '));
    return pdf;
}

} // namespace damage

// `bytes` deflated, as a /FlateDecode stream holds them.
inline std::string deflated(const std::string& bytes)
{
    uLongf packed_size = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("cannot deflate");
    packed.resize(packed_size);
    return packed;
}

// `operations` tiny filled squares (about 13 bytes each), deflated: content slow to draw from a small file.
inline std::string deflated_squares(std::size_t operations)
{
    std::string content;
    content.reserve(operations * 13);
    for (std::size_t i = 0; i < operations; ++i)
        content += "0 0 1 1 re f\n";
    return deflated(content);
}

// A one-page PDF whose content stream, deflated to a few hundred kilobytes, inflates to `operations`
// tiny filled squares (about 13 bytes each): drawing it takes far longer than any card page.
inline std::string inflating_pdf(std::size_t operations)
{
    const std::string packed = deflated_squares(operations);
    const std::vector<std::string> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream",
    };
    return with_cross_references("%PDF-1.7\n", objects);
}

// Two pages of 200 × 200 points: the first a quick blue square, the second drawn from `operations` tiny
// squares as inflating_pdf's page is, so that choosing it takes long.
inline std::string slow_second_page_pdf(std::size_t operations)
{
    const std::string packed = deflated_squares(operations);
    const std::string quick = "0 0 1 rg 20 20 80 80 re f\n";
    const std::vector<std::string> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(quick.size()) + " >>\nstream\n" + quick + "\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
        "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream",
    };
    return with_cross_references("%PDF-1.7\n", objects);
}

// A photo-like picture: smooth shading with fine texture, so that its JPEG and Flate data are spread
// over the whole stream rather than bunched at its start.
inline std::vector<std::uint8_t> photo_pixels(int width, int height)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>((noise >> 16) % 41) - 20;
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(std::clamp(60 + x * 150 / width + grain, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(90 + y * 120 / height + grain, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(170 - (x + y) * 80 / (width + height) + grain, 0, 255));
        }
    return rgb;
}

// A zlib stream that inflates to `unit` repeated `repeats` times, made without deflating the whole: each
// unit is flushed fully, so every copy after the first deflates to the same bytes. A gigabyte of white space
// takes a megabyte of file and no time to make.
inline std::string repeated_deflate(const std::string& unit, std::size_t repeats, const std::string& prefix = "",
    const std::string& suffix = "")
{
    z_stream zs {};
    if (deflateInit(&zs, Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("cannot start deflating");
    auto deflate_piece = [&zs](const std::string& piece, int flush) {
        std::string out(compressBound(static_cast<uLong>(piece.size())) + 64, '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        zs.avail_in = static_cast<uInt>(piece.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, flush);
        out.resize(out.size() - zs.avail_out);
        return out;
    };
    std::string stream = deflate_piece(prefix, Z_FULL_FLUSH);
    std::string first = deflate_piece(unit, Z_FULL_FLUSH);
    std::string again = repeats > 1 ? deflate_piece(unit, Z_FULL_FLUSH) : std::string();
    std::string last = repeats > 2 ? deflate_piece(unit, Z_FULL_FLUSH) : std::string();
    if (repeats > 2 && last != again)
        throw std::logic_error("a fully flushed unit deflated differently");
    stream += first;
    for (std::size_t i = 1; i < repeats; ++i)
        stream += again;
    // The end; its checksum is zlib's of what it deflated, which a reader meets only after inflating all.
    stream += deflate_piece(suffix, Z_FINISH);
    deflateEnd(&zs);
    return stream;
}

// A one-page PDF whose content stream is `packed`, a /FlateDecode stream, and whose resources hold
// `resources` (a dictionary's inside).
inline std::string page_with_packed_content(const std::string& packed, const std::string& resources = "",
    const std::vector<std::string>& more_objects = {})
{
    std::vector<std::string> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << " + resources + " >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream",
    };
    objects.insert(objects.end(), more_objects.begin(), more_objects.end()); // numbered 5, 6, …
    return with_cross_references("%PDF-1.7\n", objects);
}

// PostScript for an A4 page like a downloaded identity card: a colour band, many lines of text in three
// fonts, the card number large, a 240 x 300 photo and a QR-like grid.
inline std::string card_like_postscript()
{
    std::string ps = "%!PS-Adobe-3.0\n<< /PageSize [595 842] >> setpagedevice\n"
                     "0.1 0.3 0.6 setrgbcolor 0 780 595 62 rectfill\n"
                     "1 1 1 setrgbcolor /Helvetica-Bold findfont 20 scalefont setfont 40 800 moveto (GOVERNMENT OF INDIA) show\n"
                     "0 0 0 setrgbcolor /Helvetica findfont 9 scalefont setfont\n";
    for (int line = 0; line < 34; ++line)
        ps += "40 " + std::to_string(760 - line * 11) + " moveto (Line " + std::to_string(line + 1)
            + ": Name, address, date of birth 01/01/1990, enrolment number 1234/56789/01234) show\n";
    ps += "/Times-Roman findfont 11 scalefont setfont 200 300 moveto (Address: 12 Gandhi Road, Pune 411001) show\n"
          "/Courier findfont 10 scalefont setfont 200 285 moveto (VID: 9123 4567 8901 2345) show\n"
          "0.8 0 0 setrgbcolor /Helvetica-Bold findfont 28 scalefont setfont 200 330 moveto (1234 5678 9012) show\n";
    ps += "gsave 60 140 translate 120 150 scale 240 300 8 [240 0 0 -300 0 300] currentfile /ASCIIHexDecode filter false 3 colorimage\n";
    const std::vector<std::uint8_t> photo = photo_pixels(240, 300);
    static const char DIGITS[] = "0123456789abcdef";
    for (std::size_t i = 0; i < photo.size(); ++i) {
        ps += DIGITS[photo[i] >> 4];
        ps += DIGITS[photo[i] & 15];
        if (i % 40 == 39)
            ps += '\n';
    }
    ps += ">\ngrestore 0 0 0 setrgbcolor\n";
    unsigned seed = 12345;
    for (int row = 0; row < 41; ++row)
        for (int column = 0; column < 41; ++column) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) & 1)
                ps += std::to_string(420 + column * 3) + " " + std::to_string(140 + row * 3) + " 3 3 rectfill\n";
        }
    return ps + "showpage\n";
}

// A page whose graphics state (object 5) sits deflated in an object stream, as small files hold their objects,
// with a cross-reference stream.
inline std::string huge_string_state(std::size_t mib)
{
    return repeated_deflate(std::string(std::size_t { 1 } << 20, 'a'), mib, "5 0 << /Type /ExtGState /Note (", ") >>");
}

// `packed` is the object stream's data deflated: "5 0 " and then the object.
inline std::string page_with_packed_object(const std::string& content, const std::string& packed)
{
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets(8, 0);
    auto add = [&out, &offsets](int number, const std::string& body) {
        offsets[number] = out.size();
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /ExtGState << /GS0 5 0 R >> >> /Contents 4 0 R >>");
    add(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const std::string header = "5 0 ";
    add(6, "<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Length " + std::to_string(packed.size())
            + " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream");
    const std::size_t xref = out.size();
    std::string rows;
    auto row = [&rows](int type, std::size_t field, int generation) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            rows += static_cast<char>((field >> shift) & 0xff);
        rows += static_cast<char>((generation >> 8) & 0xff);
        rows += static_cast<char>(generation & 0xff);
    };
    row(0, 0, 65535);
    for (int number = 1; number <= 7; ++number) {
        if (number == 5)
            row(2, 6, 0);
        else
            row(1, number == 7 ? xref : offsets[number], 0);
    }
    out += "7 0 obj\n<< /Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n"
        + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a program with its arguments as given (no shell), its output discarded; returns its exit status,
// -1 if it did not exit.
inline int run(const std::vector<std::string>& arguments) { return testing_support::run_child(arguments).exit_code; }

// qpdf's encryption arguments for the ciphers we meet in downloaded documents.
enum class Cipher { Aes256, Aes256R5, Aes128, Rc4_128, Rc4_40 };

inline void encrypt(const std::filesystem::path& in, const std::filesystem::path& out, Cipher cipher,
    const std::string& user, const std::string& owner)
{
    std::vector<std::string> arguments { "qpdf" };
    if (cipher != Cipher::Aes256 && cipher != Cipher::Aes128)
        arguments.push_back("--allow-weak-crypto");
    arguments.insert(arguments.end(), { "--encrypt", user, owner });
    switch (cipher) {
    case Cipher::Aes256:
        arguments.push_back("256");
        break;
    case Cipher::Aes256R5: // the early AES-256 revision, since withdrawn, that some writers still use
        arguments.insert(arguments.end(), { "256", "--force-R5" });
        break;
    case Cipher::Aes128:
        arguments.insert(arguments.end(), { "128", "--use-aes=y" });
        break;
    case Cipher::Rc4_128:
        arguments.insert(arguments.end(), { "128", "--use-aes=n" });
        break;
    case Cipher::Rc4_40:
        arguments.push_back("40");
        break;
    }
    arguments.insert(arguments.end(), { "--", util::utf8_of(in), util::utf8_of(out) });
    // qpdf exits with 3 when it only warned.
    int status = run(arguments);
    if (status != 0 && status != 3)
        throw std::runtime_error("qpdf failed to encrypt " + in.string());
}

// The card-like page made into a PDF by Ghostscript (its fonts embedded, its photo a JPEG) at `out`;
// false when Ghostscript is not there or failed.
inline bool make_card_like_pdf(const std::filesystem::path& folder, const std::filesystem::path& out)
{
    write_file(folder / "card-like.ps", card_like_postscript());
    // The output goes as a word of its own (-o), so that under wine it is handed over in its Unix form.
    return run({ "gs", "-q", "-dSAFER", "-sDEVICE=pdfwrite", "-dEmbedAllFonts=true", "-o", util::utf8_of(out),
               util::utf8_of(folder / "card-like.ps") }) == 0
        && std::filesystem::exists(out);
}

// A private folder, created exclusively, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        m_path = testing_support::make_private_folder(std::filesystem::temp_directory_path(), "kl-pdf-");
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace pdf_fixtures
