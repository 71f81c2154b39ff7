// Opening a 12-megapixel phone photo is the wait an operator meets at every photo. Through the
// general loader it was one thread's work, 155 ms on a quiet machine and 250 ms on a busy one, and
// it cost 255 ms of CPU. Here libjpeg runs with the same settings (so the same pixels), the rows go
// straight to where they show upright, and a file with restart markers at whole rows of blocks is
// decoded in bands on the worker threads: 36 ms on 8 threads on the same busy machine, 148 ms of CPU
// (bench/photo_signature_bench.cpp prints the figures).
#include "imaging/jpeg_reader.hpp"

#include "util/worker_pool.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace imaging::detail {

namespace {

constexpr const char* DAMAGED = "The image file is damaged or incomplete";
constexpr const char* UNREADABLE_HEADER = "The image file is damaged or not supported";

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// A warning is libjpeg saying it met damaged data and filled it in (grey blocks, a row repeated):
// for us that file is damaged, and the read ends there.
void on_message(j_common_ptr cinfo, int level)
{
    if (level < 0)
        on_error(cinfo);
}

void install_errors(jpeg_decompress_struct& cinfo, ErrorManager& errors)
{
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_error;
    errors.base.emit_message = on_message;
    errors.message[0] = '\0';
}

std::string with_reason(const char* what, const char* reason)
{
    return reason[0] ? std::string(what) + ": " + reason : std::string(what) + ".";
}

std::uint32_t read_u16(const std::uint8_t* p, bool big_endian)
{
    return big_endian ? (std::uint32_t { p[0] } << 8) | p[1] : (std::uint32_t { p[1] } << 8) | p[0];
}

std::uint32_t read_u32(const std::uint8_t* p, bool big_endian)
{
    return big_endian ? (read_u16(p, true) << 16) | read_u16(p + 2, true) : (read_u16(p + 2, false) << 16) | read_u16(p, false);
}

// Where the stored pixel (x, y) lands in the upright picture, as a byte offset from `origin` that
// moves by `step_x` per stored column and `step_y` per stored row.
struct Placement {
    std::ptrdiff_t origin = 0;
    std::ptrdiff_t step_x = 0;
    std::ptrdiff_t step_y = 0;
    bool columns = false; // stored rows become columns (orientations 5 to 8)
};

Placement placement_for(int orientation, int width, int height, std::ptrdiff_t stride)
{
    const std::ptrdiff_t pixel = 3, right = (width - 1) * pixel, bottom = (height - 1) * stride;
    switch (orientation) {
    case 2: return { right, -pixel, stride }; // mirrored left to right
    case 3: return { bottom + right, -pixel, -stride }; // upside down
    case 4: return { bottom, pixel, -stride }; // mirrored top to bottom
    // From here on a stored row becomes a column: stored (x, y) shows at column y or height − 1 − y.
    case 5: return { 0, stride, pixel, true }; // mirrored along the main diagonal
    case 6: return { (height - 1) * pixel, stride, -pixel, true }; // to be turned a quarter clockwise
    case 7: return { (width - 1) * stride + (height - 1) * pixel, -stride, -pixel, true }; // the other diagonal
    case 8: return { (width - 1) * stride, -stride, pixel, true }; // a quarter counter-clockwise
    default: return { 0, pixel, stride };
    }
}

// Copies `rows` stored rows (from stored row `top`, `width` pixels each, `source_stride` apart) to
// where they show upright in `target`. A strip that becomes columns is walked column by column, so
// that each target row takes a run of pixels at once. Rows that keep their order left to right
// never come here: they are decoded in place.
void place_strip(const std::uint8_t* source, std::size_t source_stride, int top, int rows, int width, const Placement& at, std::uint8_t* target)
{
    if (at.columns) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* out = target + at.origin + x * at.step_x + top * at.step_y;
            const std::uint8_t* in = source + 3 * static_cast<std::size_t>(x);
            for (int r = 0; r < rows; ++r, out += at.step_y, in += source_stride)
                std::memcpy(out, in, 3);
        }
        return;
    }
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* out = target + at.origin + (top + r) * at.step_y;
        const std::uint8_t* in = source + source_stride * static_cast<std::size_t>(r);
        for (int x = 0; x < width; ++x, out += at.step_x, in += 3)
            std::memcpy(out, in, 3);
    }
}

// One decode of a complete JPEG stream whose rows [skip, skip + keep) are the stored rows from
// `first_row` on of the whole picture. The upright picture is `target` (`placement` says where a
// stored pixel goes). `message` receives libjpeg's words when it fails.
struct RowRun {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    int skip = 0;
    int keep = 0;
    int first_row = 0;
};

struct Scratch {
    std::vector<std::uint8_t> rows; // a strip of decoded rows that are not written in place
    std::vector<JSAMPROW> pointers;
};

// libjpeg reports errors by longjmp: nothing with a destructor lives in this frame.
bool decode_run(const RowRun& run, int width, const Placement& placement, Image& target, Scratch& scratch, char* message)
{
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    install_errors(cinfo, errors);
    if (setjmp(errors.jump)) {
        std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, run.data, static_cast<unsigned long>(run.size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    // A band's stream repeats the file's own frame (only its height made the band's), so the rows
    // come out as wide as the file's and in RGB, as asked.
    jpeg_start_decompress(&cinfo);
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
    const int batch = static_cast<int>(scratch.pointers.size());
    // Upright rows in place are decoded straight into the picture; the rest go through the strip.
    const bool in_place = !placement.columns && placement.step_x == 3;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = static_cast<int>(cinfo.output_scanline);
        for (int r = 0; r < batch; ++r) {
            const int stored = first + r - run.skip;
            const bool kept = stored >= 0 && stored < run.keep;
            scratch.pointers[static_cast<std::size_t>(r)] = in_place && kept
                ? target.data() + placement.origin + (run.first_row + stored) * placement.step_y
                : scratch.rows.data() + row_bytes * static_cast<std::size_t>(r);
        }
        const int got = static_cast<int>(jpeg_read_scanlines(&cinfo, scratch.pointers.data(), static_cast<JDIMENSION>(batch)));
        if (in_place)
            continue;
        // The kept part of what arrived, placed upright.
        const int from = std::max(first, run.skip), to = std::min(first + got, run.skip + run.keep);
        if (from < to)
            place_strip(scratch.rows.data() + row_bytes * static_cast<std::size_t>(from - first), row_bytes, run.first_row + from - run.skip, to - from,
                width, placement, target.data());
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// What the header says, read by libjpeg itself.
struct Frame {
    int width = 0;
    int height = 0;
    int orientation = 1;
    bool handled = false; // colour or grey in 8 bits, read here
    bool one_scan = false; // sequential, every component in the one scan
    unsigned restart_interval = 0; // in blocks (MCUs); 0 when the data never restarts
    int mcu_width = 8;
    int mcu_height = 8;
    std::size_t scan_data = 0; // where the entropy-coded data starts
};

bool read_frame(std::span<const std::uint8_t> bytes, bool apply_orientation, Frame& frame, char* message)
{
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    install_errors(cinfo, errors);
    if (setjmp(errors.jump)) {
        std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (apply_orientation)
        jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    frame.width = static_cast<int>(cinfo.image_width);
    frame.height = static_cast<int>(cinfo.image_height);
    frame.handled = cinfo.data_precision == 8
        && ((cinfo.num_components == 3 && (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB))
            || (cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE));
    frame.one_scan = !cinfo.progressive_mode && cinfo.comps_in_scan == cinfo.num_components;
    frame.restart_interval = cinfo.restart_interval;
    if (cinfo.num_components > 1) {
        int most_h = 1, most_v = 1;
        for (int c = 0; c < cinfo.num_components; ++c) {
            most_h = std::max(most_h, cinfo.comp_info[c].h_samp_factor);
            most_v = std::max(most_v, cinfo.comp_info[c].v_samp_factor);
        }
        frame.mcu_width = 8 * most_h;
        frame.mcu_height = 8 * most_v;
    }
    frame.scan_data = static_cast<std::size_t>(cinfo.src->next_input_byte - bytes.data());
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 && std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            frame.orientation = exif_orientation({ marker->data, marker->data_length });
            break;
        }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The pieces a banded decode is built from: the headers each band repeats and the entropy-coded
// segments between restart markers.
struct Layout {
    std::vector<std::uint8_t> header; // SOI to the end of the SOS header, the frame's height at `height_at`
    std::size_t height_at = 0;
    std::vector<std::size_t> starts; // each segment's first byte in the file
    std::vector<std::size_t> ends; // one past its last
};

bool is_frame_marker(std::uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The headers again without what a band does not need (EXIF, ICC profiles, comments: the JFIF and
// Adobe segments stay, since they say how the colours were stored). False when the markers are not
// laid out as expected: the file is then decoded in one piece, where libjpeg judges it.
bool copy_headers(std::span<const std::uint8_t> bytes, std::size_t scan_data, Layout& layout)
{
    layout.header = { 0xFF, 0xD8 };
    std::size_t at = 2;
    int frames = 0;
    while (at < scan_data) {
        if (bytes[at] != 0xFF)
            return false;
        while (at < scan_data && bytes[at] == 0xFF)
            ++at;
        if (at + 3 > scan_data)
            return false;
        const std::uint8_t marker = bytes[at];
        const std::size_t length = read_u16(&bytes[at + 1], true);
        const std::size_t end = at + 1 + length;
        if (length < 2 || end > scan_data)
            return false;
        const bool unneeded = (marker >= 0xE1 && marker <= 0xED) || marker == 0xEF || marker == 0xFE;
        if (!unneeded) {
            if (is_frame_marker(marker)) {
                if (length < 8)
                    return false;
                layout.height_at = layout.header.size() + 5; // FF, marker, length (2), precision
                ++frames;
            }
            layout.header.push_back(0xFF);
            layout.header.insert(layout.header.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
        }
        if (marker == 0xDA)
            return end == scan_data && frames == 1;
        at = end;
    }
    return false;
}

// Finds the restart markers of the scan from `scan_data` on; true when they number `segments` − 1,
// count up in order and the scan ends at the end-of-image marker. Anything else (a file cut short, a
// marker missing or out of turn) is left to one whole decode, which reports it.
bool find_segments(std::span<const std::uint8_t> bytes, std::size_t scan_data, std::size_t segments, Layout& layout)
{
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    layout.starts.assign(1, scan_data);
    layout.ends.clear();
    std::size_t at = scan_data;
    int next_restart = 0;
    while (at < size) {
        const void* found = std::memchr(data + at, 0xFF, size - at);
        if (!found)
            return false;
        const std::size_t marker_at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
        at = marker_at + 1;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            return false;
        const std::uint8_t marker = data[at++];
        if (marker == 0x00)
            continue; // a stuffed 0xFF byte of the data
        layout.ends.push_back(marker_at);
        if (marker != 0xD0 + next_restart)
            return marker == 0xD9 && layout.starts.size() == segments;
        if (layout.starts.size() == segments)
            return false; // more restarts than the frame has blocks for
        next_restart = (next_restart + 1) % 8;
        layout.starts.push_back(at);
    }
    return false;
}

// A band: block rows [first, last) of the picture shown, decoded from block rows [from, to).
struct Band {
    int first = 0;
    int last = 0;
    int from = 0;
    int to = 0;
    bool ok = false;
    char message[JMSG_LENGTH_MAX] = {};
};

// The bands for `threads` threads over `block_rows` rows of blocks, cut only where a restart
// segment begins (every `step` block rows); each reaches one cut further on either side for the
// chroma rows its edges are smoothed from. Fewer than two bands when the picture is too short.
std::vector<Band> plan_bands(int block_rows, int step, int threads)
{
    const int count = std::min(threads, block_rows / (4 * step));
    std::vector<Band> bands;
    if (count < 2)
        return bands;
    int first = 0;
    for (int b = 1; b <= count; ++b) {
        int last = b == count ? block_rows : static_cast<int>(static_cast<long long>(block_rows) * b / count) / step * step;
        if (last <= first)
            continue;
        bands.push_back({ first, last, std::max(0, first - step), std::min(block_rows, last + step) });
        first = last;
    }
    return bands;
}

// The stream of one band: the headers with the band's height, its segments joined by restart
// markers numbered from 0, and the end marker.
std::vector<std::uint8_t> band_stream(std::span<const std::uint8_t> bytes, const Layout& layout, std::size_t first_segment, std::size_t end_segment, int height)
{
    std::size_t size = layout.header.size() + 2;
    for (std::size_t s = first_segment; s < end_segment; ++s)
        size += layout.ends[s] - layout.starts[s] + 2;
    std::vector<std::uint8_t> stream;
    stream.reserve(size);
    stream = layout.header;
    stream[layout.height_at] = static_cast<std::uint8_t>(height >> 8);
    stream[layout.height_at + 1] = static_cast<std::uint8_t>(height & 0xFF);
    for (std::size_t s = first_segment; s < end_segment; ++s) {
        if (s > first_segment) {
            stream.push_back(0xFF);
            stream.push_back(static_cast<std::uint8_t>(0xD0 + (s - first_segment - 1) % 8));
        }
        stream.insert(stream.end(), bytes.begin() + static_cast<std::ptrdiff_t>(layout.starts[s]), bytes.begin() + static_cast<std::ptrdiff_t>(layout.ends[s]));
    }
    stream.push_back(0xFF);
    stream.push_back(0xD9);
    return stream;
}

Scratch scratch_for(int width, int rows)
{
    Scratch scratch;
    scratch.rows.resize(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
    scratch.pointers.resize(static_cast<std::size_t>(rows));
    return scratch;
}

// How a file is cut for a banded decode: its bands, and the segments they are built from.
struct BandPlan {
    std::vector<Band> bands; // empty when the file is decoded in one piece
    Layout layout;
    long long blocks_per_row = 0;
    int block_rows = 0;
    long long interval = 0;
    std::size_t segments = 0;
};

// The bands of a banded decode when the file allows one and there are threads for it.
BandPlan plan_for(std::span<const std::uint8_t> bytes, const Frame& frame)
{
    BandPlan plan;
    const int threads = util::worker_count();
    if (threads < 2 || !frame.one_scan || frame.restart_interval == 0)
        return plan;
    plan.blocks_per_row = (frame.width + frame.mcu_width - 1) / frame.mcu_width;
    plan.block_rows = (frame.height + frame.mcu_height - 1) / frame.mcu_height;
    plan.interval = frame.restart_interval;
    // A restart segment begins at the start of block row r when r × blocks_per_row is a multiple of
    // the interval: every `step` rows.
    const long long step = plan.interval / std::gcd(plan.blocks_per_row, plan.interval);
    if (step > plan.block_rows)
        return plan;
    std::vector<Band> bands = plan_bands(plan.block_rows, static_cast<int>(step), threads);
    if (bands.size() < 2)
        return plan;
    plan.segments = static_cast<std::size_t>((plan.blocks_per_row * plan.block_rows + plan.interval - 1) / plan.interval);
    if (copy_headers(bytes, frame.scan_data, plan.layout) && find_segments(bytes, frame.scan_data, plan.segments, plan.layout))
        plan.bands = std::move(bands);
    return plan;
}

// The banded decode, when the file allows one and there are threads for it; nothing otherwise.
std::optional<util::Result<Image>> decode_in_bands(std::span<const std::uint8_t> bytes, const Frame& frame, const Placement& placement, Image& target)
{
    BandPlan plan = plan_for(bytes, frame);
    if (plan.bands.empty())
        return std::nullopt;
    std::vector<Band>& bands = plan.bands;
    const Layout& layout = plan.layout;
    const long long blocks_per_row = plan.blocks_per_row, interval = plan.interval;
    const int block_rows = plan.block_rows;
    const std::size_t segments = plan.segments;
    util::parallel_for(static_cast<int>(bands.size()), [&](int index) {
        Band& band = bands[static_cast<std::size_t>(index)];
        try {
            const std::size_t first_segment = static_cast<std::size_t>(band.from * blocks_per_row / interval);
            const std::size_t end_segment = band.to == block_rows ? segments : static_cast<std::size_t>(band.to * blocks_per_row / interval);
            const int top = band.from * frame.mcu_height;
            const int bottom = std::min(frame.height, band.to * frame.mcu_height);
            const std::vector<std::uint8_t> stream = band_stream(bytes, layout, first_segment, end_segment, bottom - top);
            const int first_row = band.first * frame.mcu_height, last_row = std::min(frame.height, band.last * frame.mcu_height);
            const RowRun run { stream.data(), stream.size(), first_row - top, last_row - first_row, first_row };
            Scratch scratch = scratch_for(frame.width, frame.mcu_height);
            band.ok = decode_run(run, frame.width, placement, target, scratch, band.message);
        } catch (const std::bad_alloc&) {
            std::snprintf(band.message, sizeof band.message, "not enough memory");
        }
    });
    for (const Band& band : bands)
        if (!band.ok)
            return util::Result<Image>::failure(with_reason(DAMAGED, band.message));
    return util::Result<Image>(std::move(target));
}

} // namespace

int exif_orientation(std::span<const std::uint8_t> app1)
{
    constexpr std::size_t TIFF_AT = 6; // after "Exif\0\0"
    if (app1.size() < TIFF_AT + 8)
        return 1;
    const std::uint8_t* tiff = app1.data() + TIFF_AT;
    const std::size_t size = app1.size() - TIFF_AT;
    bool big_endian;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big_endian = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big_endian = false;
    else
        return 1;
    if (read_u16(tiff + 2, big_endian) != 42)
        return 1;
    const std::size_t directory = read_u32(tiff + 4, big_endian);
    if (directory < 8 || directory > size - 2)
        return 1;
    const std::size_t entries = read_u16(tiff + directory, big_endian);
    for (std::size_t e = 0; e < entries; ++e) {
        const std::size_t entry = directory + 2 + 12 * e;
        if (entry + 12 > size)
            return 1;
        if (read_u16(tiff + entry, big_endian) != 0x0112)
            continue;
        // SHORT, one value, held in the entry itself.
        if (read_u16(tiff + entry + 2, big_endian) != 3 || read_u32(tiff + entry + 4, big_endian) != 1)
            return 1;
        const std::uint32_t value = read_u16(tiff + entry + 8, big_endian);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

int jpeg_band_count(std::span<const std::uint8_t> bytes)
{
    Frame frame;
    char message[JMSG_LENGTH_MAX] = {};
    if (!read_frame(bytes, false, frame, message) || !frame.handled)
        return 0;
    return std::max<int>(1, static_cast<int>(plan_for(bytes, frame).bands.size()));
}

std::optional<util::Result<Image>> read_jpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options)
{
    try {
        Frame frame;
        char message[JMSG_LENGTH_MAX] = {};
        if (!read_frame(bytes, options.apply_orientation, frame, message))
            return util::Result<Image>::failure(with_reason(UNREADABLE_HEADER, message));
        if (!frame.handled)
            return std::nullopt;
        const std::uint64_t pixels = static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height);
        if (pixels == 0)
            return util::Result<Image>::failure("The image has no pixels.");
        if (pixels > options.max_pixels)
            return util::Result<Image>::failure("The image is too large to open (" + std::to_string(frame.width) + " × "
                + std::to_string(frame.height) + " pixels).");
        const bool swapped = frame.orientation >= 5;
        Image target = Image::for_overwrite(swapped ? frame.height : frame.width, swapped ? frame.width : frame.height, Mode::RGB);
        const Placement placement = placement_for(frame.orientation, frame.width, frame.height, static_cast<std::ptrdiff_t>(target.stride()));
        if (std::optional<util::Result<Image>> banded = decode_in_bands(bytes, frame, placement, target))
            return banded;
        Scratch scratch = scratch_for(frame.width, frame.mcu_height);
        if (!decode_run({ bytes.data(), bytes.size(), 0, frame.height, 0 }, frame.width, placement, target, scratch, message))
            return util::Result<Image>::failure(with_reason(DAMAGED, message));
        return util::Result<Image>(std::move(target));
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory for the image.");
    }
}

} // namespace imaging::detail
