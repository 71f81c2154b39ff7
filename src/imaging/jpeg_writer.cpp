#include "imaging/jpeg_writer.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <jpeglib.h>

namespace imaging::detail {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

void on_message(j_common_ptr) { }

// One encoded band: a complete JPEG of rows [first, first + count) held in malloc'd memory.
struct Band {
    int first = 0;
    int count = 0;
    unsigned char* data = nullptr;
    unsigned long size = 0;
    bool ok = false;
    char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg reports errors by longjmp; nothing with a destructor lives in this frame.
void encode_band(const Image& image, const JpegOptions& options, bool restart_every_row, Band& band)
{
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_error;
    errors.base.output_message = on_message;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        std::memcpy(band.message, errors.message, sizeof band.message);
        return;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(band.count);
    cinfo.input_components = image.channels();
    cinfo.in_color_space = image.mode() == Mode::L ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(options.quality, 1, 100), TRUE);
    cinfo.optimize_coding = options.optimize ? TRUE : FALSE;
    if (image.mode() != Mode::L) {
        cinfo.comp_info[0].h_samp_factor = options.subsampling == Subsampling::Chroma444 ? 1 : 2;
        cinfo.comp_info[0].v_samp_factor = options.subsampling == Subsampling::Chroma420 ? 2 : 1;
        for (int c = 1; c < 3; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    if (options.dpi > 0) {
        cinfo.density_unit = 1; // dots per inch
        cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(std::min(options.dpi, 65535));
    }
    if (restart_every_row)
        cinfo.restart_in_rows = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.row(band.first + static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    band.data = buffer;
    band.size = size;
    band.ok = true;
}

// Where the entropy-coded data of a band starts (just after its SOS header), and where its SOF sits.
struct Layout {
    std::size_t frame = 0;
    std::size_t scan_data = 0;
};

bool find_layout(const Band& band, Layout& layout)
{
    const unsigned char* p = band.data;
    std::size_t at = 2;
    while (at + 4 <= band.size) {
        if (p[at] != 0xFF)
            return false;
        unsigned marker = p[at + 1];
        std::size_t length = (static_cast<std::size_t>(p[at + 2]) << 8) | p[at + 3];
        if (marker == 0xC0)
            layout.frame = at;
        if (marker == 0xDA) {
            layout.scan_data = at + 2 + length;
            return layout.frame != 0 && layout.scan_data + 2 <= band.size;
        }
        at += 2 + length;
    }
    return false;
}

util::Result<std::vector<std::uint8_t>> join(std::vector<Band>& bands, int height)
{
    using Bytes = util::Result<std::vector<std::uint8_t>>;
    std::vector<Layout> layouts(bands.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (!find_layout(bands[i], layouts[i]))
            return Bytes::failure("The JPEG encoder produced an unexpected stream.");
        total += bands[i].size;
    }
    std::vector<std::uint8_t> out;
    out.reserve(total);
    // The first band's headers, with the frame's height made the whole image's.
    out.insert(out.end(), bands[0].data, bands[0].data + layouts[0].scan_data);
    out[layouts[0].frame + 5] = static_cast<std::uint8_t>(height >> 8);
    out[layouts[0].frame + 6] = static_cast<std::uint8_t>(height & 0xFF);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (i > 0) {
            // Every band holds a multiple of 8 MCU rows and restarts after each, so the marker
            // between two bands is always RST7 and the bands' own markers continue the count.
            out.push_back(0xFF);
            out.push_back(0xD7);
        }
        out.insert(out.end(), bands[i].data + layouts[i].scan_data, bands[i].data + bands[i].size - 2);
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

} // namespace

util::Result<std::vector<std::uint8_t>> write_jpeg(const Image& image, const JpegOptions& options)
{
    using Bytes = util::Result<std::vector<std::uint8_t>>;
    if (image.empty())
        return Bytes::failure("An empty image cannot be saved as JPEG.");
    if (image.width() > 65535 || image.height() > 65535)
        return Bytes::failure("The image is too large for JPEG (65535 pixels a side at most).");

    int mcu_rows = image.mode() != Mode::L && options.subsampling == Subsampling::Chroma420 ? 16 : 8;
    int unit = 8 * mcu_rows;
    int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // Optimised tables are per stream, so only the plain encoding is split; small images are not worth it.
    bool split = !options.optimize && threads > 1 && image.byte_size() >= (4u << 20) && image.height() >= 2 * unit;
    std::vector<Band> bands;
    if (!split) {
        bands.push_back({ 0, image.height() });
    } else {
        int per_band = (image.height() + threads - 1) / threads;
        per_band = (per_band + unit - 1) / unit * unit;
        for (int first = 0; first < image.height(); first += per_band)
            bands.push_back({ first, std::min(per_band, image.height() - first) });
    }

    if (bands.size() == 1) {
        encode_band(image, options, false, bands[0]);
    } else {
        std::vector<std::thread> workers;
        for (std::size_t i = 1; i < bands.size(); ++i) {
            try {
                workers.emplace_back(encode_band, std::cref(image), std::cref(options), true, std::ref(bands[i]));
            } catch (const std::system_error&) {
                encode_band(image, options, true, bands[i]);
            }
        }
        encode_band(image, options, true, bands[0]);
        for (auto& worker : workers)
            worker.join();
    }

    Bytes result = std::vector<std::uint8_t>();
    auto failed = std::find_if(bands.begin(), bands.end(), [](const Band& band) { return !band.ok; });
    if (failed != bands.end())
        result = Bytes::failure(std::string("The JPEG could not be encoded: ") + failed->message);
    else if (bands.size() == 1)
        result = std::vector<std::uint8_t>(bands[0].data, bands[0].data + bands[0].size);
    else
        result = join(bands, image.height());
    for (auto& band : bands)
        std::free(band.data);
    return result;
}

} // namespace imaging::detail
