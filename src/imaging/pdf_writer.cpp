#include "imaging/pdf_writer.hpp"

#include "imaging/codec.hpp"
#include "imaging/file_output.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_objects.h>
#include <memory>

namespace imaging {

namespace {

void record_error(HPDF_STATUS error, HPDF_STATUS detail, void* user_data)
{
    auto* first = static_cast<HPDF_STATUS*>(user_data);
    if (*first == HPDF_OK)
        *first = error;
    (void)detail;
}

HPDF_Date pdf_date(std::chrono::system_clock::time_point when)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local {};
    localtime_r(&seconds, &local);
    long offset = local.tm_gmtoff;
    HPDF_Date date {};
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.hour = local.tm_hour;
    date.minutes = local.tm_min;
    date.seconds = std::min(local.tm_sec, 59);
    date.ind = offset == 0 ? 'Z' : offset > 0 ? '+' : '-';
    date.off_hour = static_cast<HPDF_INT>(std::labs(offset) / 3600);
    date.off_minutes = static_cast<HPDF_INT>(std::labs(offset) % 3600 / 60);
    return date;
}

// Sets a text entry of the document information. Plain ASCII goes in as it is; any other text as a
// UTF-16BE string with its byte-order mark, the form every reader shows as the text (the writer's
// own strings would carry the UTF-8 bytes, which readers take for PDFDocEncoding and garble).
void set_info_text(HPDF_Doc doc, HPDF_InfoType type, const char* key, const std::string& text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || HPDF_SetInfoAttr(doc, type, "") != HPDF_OK || !doc->info) {
        HPDF_SetInfoAttr(doc, type, text.c_str());
        return;
    }
    std::string utf16 = "\xFE\xFF" + utf8::to_utf16be(text);
    HPDF_Binary value = HPDF_Binary_New(doc->mmgr, reinterpret_cast<HPDF_BYTE*>(utf16.data()), static_cast<HPDF_UINT>(utf16.size()));
    if (value)
        HPDF_Dict_Add(doc->info, key, value);
}

struct DocCloser {
    void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};

} // namespace

util::Result<std::vector<std::uint8_t>> encode_pdf(const Image& image, const PdfOptions& options)
{
    using Bytes = util::Result<std::vector<std::uint8_t>>;
    if (!(options.dpi > 0))
        return Bytes::failure("A PDF needs a resolution above 0 dpi.");
    if (image.empty())
        return Bytes::failure("An empty image cannot be saved as PDF.");

    HPDF_STATUS error = HPDF_OK;
    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocCloser> doc(HPDF_New(record_error, &error));
    if (!doc)
        return Bytes::failure("The PDF writer could not be started.");
    auto failed = [&](const char* what) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(error));
        return Bytes::failure(std::string(what) + " (PDF writer error " + code + ").");
    };

    // The page image is already JPEG; only the small content stream is worth deflating.
    HPDF_SetCompressionMode(doc.get(), HPDF_COMP_TEXT | HPDF_COMP_METADATA);
    const PdfInfo& info = options.info;
    if (!info.title.empty())
        set_info_text(doc.get(), HPDF_INFO_TITLE, "Title", info.title);
    if (!info.author.empty())
        set_info_text(doc.get(), HPDF_INFO_AUTHOR, "Author", info.author);
    // The writer names itself as producer unless told otherwise; a document without a producer has none.
    if (!info.producer.empty())
        set_info_text(doc.get(), HPDF_INFO_PRODUCER, "Producer", info.producer);
    else if (doc->info)
        HPDF_Dict_RemoveElement(doc->info, "Producer");
    if (info.created)
        HPDF_SetInfoDateAttr(doc.get(), HPDF_INFO_CREATION_DATE, pdf_date(*info.created));
    if (info.modified)
        HPDF_SetInfoDateAttr(doc.get(), HPDF_INFO_MOD_DATE, pdf_date(*info.modified));
    if (error != HPDF_OK)
        return failed("The document information could not be written");

    HPDF_Image embedded;
    {
        // The JPEG is only needed until the writer has taken its copy.
        auto jpeg = encode_jpeg(image, { .quality = options.jpeg_quality, .optimize = false, .subsampling = Subsampling::Chroma420, .dpi = 0 });
        if (!jpeg)
            return jpeg.error();
        embedded = HPDF_LoadJpegImageFromMem(doc.get(), jpeg->data(), static_cast<HPDF_UINT>(jpeg->size()));
    }
    if (!embedded)
        return failed("The page image could not be embedded");

    double width = image.width() * 72.0 / options.dpi;
    double height = image.height() * 72.0 / options.dpi;
    HPDF_Page page = HPDF_AddPage(doc.get());
    if (!page || HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(width)) != HPDF_OK
        || HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(height)) != HPDF_OK
        || HPDF_Page_DrawImage(page, embedded, 0, 0, static_cast<HPDF_REAL>(width), static_cast<HPDF_REAL>(height)) != HPDF_OK)
        return failed("The PDF page could not be made");

    if (HPDF_SaveToStream(doc.get()) != HPDF_OK)
        return failed("The PDF could not be written");
    std::vector<std::uint8_t> bytes(HPDF_GetStreamSize(doc.get()));
    HPDF_ResetStream(doc.get());
    std::size_t done = 0;
    while (done < bytes.size()) {
        HPDF_UINT32 chunk = static_cast<HPDF_UINT32>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        HPDF_STATUS status = HPDF_ReadFromStream(doc.get(), bytes.data() + done, &chunk);
        done += chunk;
        if (status != HPDF_OK && status != HPDF_STREAM_EOF)
            return failed("The PDF could not be read back");
        if (chunk == 0 || status == HPDF_STREAM_EOF)
            break;
    }
    bytes.resize(done);
    return bytes;
}

util::Status save_pdf(const Image& image, const std::string& path, const PdfOptions& options)
{
    return detail::write_encoded(path, encode_pdf(image, options));
}

} // namespace imaging
