#include "imaging/jpeg_writer.hpp"

#include "util/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    std::string drawing_error; // the band could not be drawn: the drawing's own words
    char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg reports errors by longjmp; nothing with a destructor lives in this frame. The band's
// rows are read from `image`, where the band's first row is row `first_in_image`.
void encode_band(const Image& image, int first_in_image, const JpegOptions& options, bool restart_every_row, Band& band)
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
        JSAMPROW row = const_cast<JSAMPROW>(image.row(first_in_image + static_cast<int>(cinfo.next_scanline)));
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

// The markers the joined stream adds between the bands and after the last one.
constexpr std::uint8_t RESTART_7[] = { 0xFF, 0xD7 };
constexpr std::uint8_t END_OF_IMAGE[] = { 0xFF, 0xD9 };

// The height of the bands a drawn picture is encoded in: a few megabytes of a 600-dpi page's rows
// per thread, and enough bands to keep every thread busy to the end.
constexpr int DRAWN_BAND_ROWS = BAND_ROWS;

} // namespace

struct EncodedJpeg::Parts {
    std::vector<Band> bands;
    std::vector<Layout> layouts;
    std::vector<std::uint8_t> header; // the first band's headers, its frame height made the image's

    ~Parts()
    {
        for (auto& band : bands)
            std::free(band.data);
    }
};

EncodedJpeg::EncodedJpeg() = default;
EncodedJpeg::EncodedJpeg(EncodedJpeg&&) noexcept = default;
EncodedJpeg& EncodedJpeg::operator=(EncodedJpeg&&) noexcept = default;
EncodedJpeg::~EncodedJpeg() = default;

std::size_t EncodedJpeg::size() const
{
    if (!m_parts)
        return 0;
    if (m_parts->bands.size() == 1)
        return m_parts->bands[0].size;
    std::size_t total = m_parts->header.size() + sizeof END_OF_IMAGE;
    for (std::size_t i = 0; i < m_parts->bands.size(); ++i)
        total += (i > 0 ? sizeof RESTART_7 : 0) + m_parts->bands[i].size - 2 - m_parts->layouts[i].scan_data;
    return total;
}

util::Status EncodedJpeg::write_to(const ByteSink& sink) const
{
    if (!m_parts)
        return util::Status::failure("No JPEG was encoded.");
    const auto& bands = m_parts->bands;
    if (bands.size() == 1)
        return sink({ bands[0].data, bands[0].size });
    util::Status status = sink(m_parts->header);
    for (std::size_t i = 0; status && i < bands.size(); ++i) {
        // Every band holds a multiple of 8 MCU rows and restarts after each, so the marker between
        // two bands is always RST7 and the bands' own markers continue the count.
        if (i > 0)
            status = sink(RESTART_7);
        std::size_t from = m_parts->layouts[i].scan_data;
        if (status)
            status = sink({ bands[i].data + from, bands[i].size - 2 - from });
    }
    if (status)
        status = sink(END_OF_IMAGE);
    return status;
}

namespace {

// Checks every band and, when there are several, makes the header of the joined stream: the first
// band's, its frame height made the picture's.
util::Status join_bands(const std::vector<Band>& bands, std::vector<Layout>& layouts, std::vector<std::uint8_t>& header, int height)
{
    auto failed = std::find_if(bands.begin(), bands.end(), [](const Band& band) { return !band.ok; });
    if (failed != bands.end()) {
        if (!failed->drawing_error.empty())
            return util::Status::failure(failed->drawing_error);
        return util::Status::failure(std::string("The JPEG could not be encoded: ") + failed->message);
    }
    if (bands.size() > 1) {
        layouts.resize(bands.size());
        for (std::size_t i = 0; i < bands.size(); ++i)
            if (!find_layout(bands[i], layouts[i]))
                return util::Status::failure("The JPEG encoder produced an unexpected stream.");
        header.assign(bands[0].data, bands[0].data + layouts[0].scan_data);
        header[layouts[0].frame + 5] = static_cast<std::uint8_t>(height >> 8);
        header[layouts[0].frame + 6] = static_cast<std::uint8_t>(height & 0xFF);
    }
    return {};
}

} // namespace

util::Result<EncodedJpeg> encode_jpeg_bands(const Image& image, const JpegOptions& options)
{
    using Encoded = util::Result<EncodedJpeg>;
    if (image.empty())
        return Encoded::failure("An empty image cannot be saved as JPEG.");
    if (image.width() > 65535 || image.height() > 65535)
        return Encoded::failure("The image is too large for JPEG (65535 pixels a side at most).");

    int mcu_rows = image.mode() != Mode::L && options.subsampling == Subsampling::Chroma420 ? 16 : 8;
    int unit = 8 * mcu_rows;
    int threads = util::worker_count();
    // Optimised tables are per stream, so only the plain encoding is split; small images are not worth it.
    bool split = !options.optimize && threads > 1 && image.byte_size() >= (4u << 20) && image.height() >= 2 * unit;
    EncodedJpeg encoded;
    encoded.m_parts = std::make_unique<EncodedJpeg::Parts>();
    std::vector<Band>& bands = encoded.m_parts->bands;
    if (!split) {
        bands.push_back({ 0, image.height() });
    } else {
        int per_band = (image.height() + threads - 1) / threads;
        per_band = (per_band + unit - 1) / unit * unit;
        for (int first = 0; first < image.height(); first += per_band)
            bands.push_back({ first, std::min(per_band, image.height() - first) });
    }

    if (bands.size() == 1) {
        encode_band(image, 0, options, false, bands[0]);
    } else {
        util::parallel_for(static_cast<int>(bands.size()), [&](int i) {
            Band& band = bands[static_cast<std::size_t>(i)];
            encode_band(image, band.first, options, true, band);
        });
    }
    if (util::Status joined = join_bands(bands, encoded.m_parts->layouts, encoded.m_parts->header, image.height()); !joined)
        return joined.error();
    return encoded;
}

util::Result<EncodedJpeg> encode_jpeg_bands(const BandSource& source, const JpegOptions& options)
{
    using Encoded = util::Result<EncodedJpeg>;
    if (source.width < 1 || source.height < 1 || !source.draw)
        return Encoded::failure("An empty image cannot be saved as JPEG.");
    if (source.mode == Mode::RGBA)
        return Encoded::failure("A picture drawn in bands is encoded as grey or RGB only.");
    if (source.width > 65535 || source.height > 65535)
        return Encoded::failure("The image is too large for JPEG (65535 pixels a side at most).");

    // Bands of whole groups of 8 MCU rows, so that the restart markers join them as in the split
    // above: the joined stream is the same byte for byte whatever the bands' height.
    int mcu_rows = source.mode != Mode::L && options.subsampling == Subsampling::Chroma420 ? 16 : 8;
    int unit = 8 * mcu_rows;
    int per_band = std::max(unit, DRAWN_BAND_ROWS / unit * unit);
    EncodedJpeg encoded;
    encoded.m_parts = std::make_unique<EncodedJpeg::Parts>();
    std::vector<Band>& bands = encoded.m_parts->bands;
    for (int first = 0; first < source.height; first += per_band)
        bands.push_back({ first, std::min(per_band, source.height - first) });
    const bool restarts = bands.size() > 1;

    // Each thread draws into one band image of its own, reused for every band it takes, so the
    // memory is touched once per thread rather than once per band. The bands already keep every
    // thread busy: a band's drawing stays on the thread that encodes it.
    std::atomic<std::size_t> next { 0 };
    int threads = std::min(util::worker_count(), static_cast<int>(bands.size()));
    util::parallel_for(threads, [&](int) {
        util::OnThisThread own_band;
        Image buffer;
        for (std::size_t i = next++; i < bands.size(); i = next++) {
            Band& band = bands[i];
            try {
                if (buffer.height() != band.count) {
                    if (source.buffers && !buffer.empty())
                        source.buffers->give(std::move(buffer));
                    buffer = source.buffers ? source.buffers->take(source.width, band.count, source.mode) : Image();
                    if (buffer.empty())
                        buffer = Image::for_overwrite(source.width, band.count, source.mode);
                }
                std::memset(buffer.data(), 255, buffer.byte_size());
                if (util::Status drawn = source.draw(buffer, band.first); !drawn) {
                    band.drawing_error = drawn.message();
                    continue;
                }
            } catch (const std::bad_alloc&) {
                band.drawing_error = "Not enough memory to draw the page.";
                continue;
            }
            encode_band(buffer, 0, options, restarts, band);
        }
        if (source.buffers && !buffer.empty())
            source.buffers->give(std::move(buffer));
    });
    if (util::Status joined = join_bands(bands, encoded.m_parts->layouts, encoded.m_parts->header, source.height); !joined)
        return joined.error();
    return encoded;
}

} // namespace imaging::detail

namespace imaging {

void BandBuffers::give(Image band)
{
    std::lock_guard lock(m_mutex);
    m_images.push_back(std::move(band));
}

Image BandBuffers::take(int width, int height, Mode mode)
{
    std::lock_guard lock(m_mutex);
    auto fits = std::find_if(m_images.begin(), m_images.end(),
        [&](const Image& image) { return image.width() == width && image.height() == height && image.mode() == mode; });
    if (fits == m_images.end())
        return Image();
    Image taken = std::move(*fits);
    m_images.erase(fits);
    return taken;
}

std::size_t BandBuffers::size() const
{
    std::lock_guard lock(m_mutex);
    return m_images.size();
}

} // namespace imaging

namespace imaging::detail {

util::Result<std::vector<std::uint8_t>> write_jpeg(const Image& image, const JpegOptions& options)
{
    auto encoded = encode_jpeg_bands(image, options);
    if (!encoded)
        return encoded.error();
    std::vector<std::uint8_t> out;
    out.reserve(encoded->size());
    (void)encoded->write_to([&](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return util::Status();
    });
    return out;
}

} // namespace imaging::detail
