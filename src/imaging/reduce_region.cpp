// Strong reductions of a part of an image, in the image library's own steps.
//
// Measured on a 14138 × 20000 working image in the document resizer, a 1248 × 391 canvas between
// zoom 5 % and 23 %: cutting the canvas's part out of the library's whole-image resize took 110–360 ms
// a step, because the library reduces vertically first (box shrink by a whole factor, then a Lanczos
// pass), and that vertical pass runs over the full source width of every row the canvas needs.
// Reducing horizontally first is 3–4 times faster but differs by up to 4 levels: the Lanczos pass
// rings past black and white and is clipped, and clipping before or after the other axis's box
// average gives other values on text edges. So this file keeps the library's order and arithmetic
// — shrink vertically by the whole factor (rounded mean of S rows, the last block filled with the
// last row), Lanczos-3 vertically by the residual (6-bit weights through the library's vector code,
// 12-bit without it), then a horizontal box shrink and a horizontal Lanczos-3 (12-bit weights). Computing the weights ourselves (Lanczos-3 at 1/64 pixel,
// the library's search for integers that keep the sum) matched on most rows and columns but not all,
// and one weight off by one moves a pixel by up to 4 levels, so each zoom reads them from the library
// (measured_row_weights, measured_column_taps: two small probe images, 5–10 ms, asked for in the areas
// the whole resize asks for, whole_resize_tile_width). It wins by doing the
// steps on only the rows and columns the region needs, in plain loops the compiler vectorises, on up
// to 8 threads: 30–40 ms a step where the library took 110–360 ms, the picture the library's, within
// one level and identical in every case measured (tests compare them over zoom factors 4–20, odd
// sizes, parts at every edge and each mode, and centres on mask boundaries on both axes).
// Weaker reductions stay with the library, which is fast there.
#include "imaging/reduce_region.hpp"

#include "imaging/parallel.hpp"
#include "imaging/vector_clones.hpp"
#include "imaging/vips_bridge.hpp"

#include <vips/vector.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace imaging::detail {

namespace {

constexpr double GAP = 2.0;             // the library shrinks by whole factors until this much is left
constexpr int SUBPIXELS = 64;           // mask positions per pixel
// Fixed-point weights, as the library has them for 8-bit pixels (measured: its results match with
// these, and differ with others). Its vertical pass runs through its vector code (orc) where it can,
// with 6-bit weights; where the library was built without orc (the Windows build) or was started with
// its vector code turned off (VIPS_NOVECTOR), the vertical pass is plain C with the 12-bit weights its
// other passes have. The horizontal pass is always plain C.
constexpr int VECTOR_SHIFT = 6;
constexpr int PLAIN_SHIFT = 12;
constexpr int HORIZONTAL_SHIFT = PLAIN_SHIFT;

int library_vertical_shift() { return vips_vector_isenabled() ? VECTOR_SHIFT : PLAIN_SHIFT; }
constexpr int MIN_SHRINK = 2;

// One axis of the reduction: box shrink by `shrink`, then Lanczos by `residual`.
struct Axis {
    int source = 0;     // length of the image along the axis
    int shrink = 1;     // whole box factor
    int shrunk = 0;     // length after the box shrink: ⌈source / shrink⌉
    double residual = 1;
    int points = 0;     // Lanczos taps
    int output = 0;     // the length the library's resize gives

    // For output index o: the shrunk index of its first tap (may lie before 0 or past the end,
    // where the edge repeats) and which of the SUBPIXELS + 1 mask positions it takes.
    int first_tap(int o, int* mask) const
    {
        o = std::min(o, output - 1); // a library result shorter than asked is padded with its last line
        const double centre = (o + 0.5) * residual - 0.5;
        const int whole = static_cast<int>(centre);
        const int sixteenths = static_cast<int>(centre * SUBPIXELS * 2);
        *mask = ((sixteenths & (SUBPIXELS * 2 - 1)) + 1) >> 1;
        return whole - (points / 2 - 1);
    }
    // Whether output index o's centre lies within rounding of a boundary between two mask positions.
    bool near_mask_boundary(int o) const
    {
        const double steps = ((o + 0.5) * residual - 0.5) * SUBPIXELS * 2;
        return std::abs(steps - std::nearbyint(steps)) < 1e-3;
    }
};

Axis plan_axis(int source, int target)
{
    Axis axis;
    axis.source = source;
    const double factor = 1.0 / (static_cast<double>(target) / source);
    axis.shrink = static_cast<int>(std::floor(factor / GAP));
    axis.shrunk = (source + axis.shrink - 1) / axis.shrink;
    axis.residual = factor / axis.shrink;
    axis.points = 2 * static_cast<int>(std::ceil(3.0 * axis.residual)) + 1;
    axis.output = static_cast<int>(std::floor(axis.shrunk / axis.residual + 0.5));
    return axis;
}

// The shrunk lines [first, last) that output lines [begin, end) read, clamped to the shrunk length,
// with one more at each end for a window that starts a line off ours (measured_row_weights).
std::pair<int, int> taps_span(const Axis& axis, int begin, int end)
{
    int mask = 0;
    const int first = axis.first_tap(begin, &mask) - 1;
    const int last = axis.first_tap(end - 1, &mask) + axis.points + 1;
    return { std::clamp(first, 0, axis.shrunk - 1), std::clamp(last, 1, axis.shrunk) };
}

// (n + divisor / 2) / divisor, the library's rounded mean, through a multiply by the reciprocal in
// doubles: for sums below 2^20 and divisors under 4096 the product lies within 2^-30 of the exact
// quotient, whose fraction is either 0 or at least 1 / divisor from the next whole number, so adding
// 2^-24 and truncating gives the exact result, and the loop vectorises where a division does not.
struct Divider {
    double reciprocal;
    double half;
    explicit Divider(int divisor)
        : reciprocal(1.0 / divisor)
        , half(divisor / 2 + 0x1p-24 * divisor)
    {
    }
};

// The per-row loops, built for AVX2 beside the baseline and picked at load time, as in the blur: the
// same arithmetic, twice as wide.

template <class Sum>
KL_AVX2_CLONES void add_row(const std::uint8_t* in, Sum* sums, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        sums[i] = static_cast<Sum>(sums[i] + in[i]);
}

template <class Sum>
KL_AVX2_CLONES void store_mean(const Sum* sums, const Divider& divider, std::uint8_t* out, std::size_t count)
{
    const double reciprocal = divider.reciprocal, half = divider.half;
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(static_cast<int>((sums[i] + half) * reciprocal));
}

// The vertical pass with 6-bit weights in 16 bits: weights whose magnitudes sum to under 128 keep
// every sum of 8-bit values within ±32767 (checked where the weights are read); with 12-bit weights
// in 32 bits, where any weights the probe can show keep it.
template <class Sum>
KL_AVX2_CLONES void add_weighted_row(const std::uint8_t* in, int weight, Sum* sums, std::size_t count)
{
    const auto w = static_cast<Sum>(weight);
    for (std::size_t i = 0; i < count; ++i)
        sums[i] = static_cast<Sum>(sums[i] + w * in[i]);
}

template <class Sum, int SHIFT>
KL_AVX2_CLONES void store_weighted_row(const Sum* sums, std::uint8_t* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const int value = (sums[i] + (1 << (SHIFT - 1))) >> SHIFT;
        out[i] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
}

std::uint8_t clip_horizontal(int sum)
{
    const int value = (sum + (1 << (HORIZONTAL_SHIFT - 1))) >> HORIZONTAL_SHIFT;
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// The vertical box shrink of shrunk rows [first, last) (relative to row_first) over `count` bytes
// starting at source byte `offset` of each row.
template <class Sum>
void shrink_rows(const Image& image, int shrink, int row_first, std::size_t offset, std::size_t count, std::uint8_t* out, int first, int last)
{
    std::vector<Sum> sums(count);
    const Divider divider(shrink);
    for (int r = first; r < last; ++r) {
        std::fill(sums.begin(), sums.end(), Sum { 0 });
        const int top = (row_first + r) * shrink;
        for (int k = 0; k < shrink; ++k)
            add_row(image.row(std::min(top + k, image.height() - 1)) + offset, sums.data(), count);
        store_mean(sums.data(), divider, out + count * r, count);
    }
}

// Each Lanczos pass of the library steps the centre of each output line on from the first line of the
// area it is asked for, by repeated addition of the scale, so a centre that lies exactly on a boundary
// between two mask positions takes one mask or the other according to where that area starts; one
// such column measured through a probe computed from another start was 2 levels off the whole image.
// So the probes are asked for in the areas the whole resize asks for: the horizontal pass in tiles of
// the width its run over the whole image uses (128 columns, as the vertical pass upstream asks for
// small tiles), counted from the left edge; the vertical pass one row at a time, as the horizontal
// box shrink below it asks for its input a row at a time.
int whole_resize_tile_width(const Image& image, Size size)
{
    const vips::VImage whole = wrap(image).resize(static_cast<double>(size.width) / image.width(),
        vips::VImage::option()->set("vscale", static_cast<double>(size.height) / image.height())->set("kernel", VIPS_KERNEL_LANCZOS3));
    int width = 0, height = 0, lines = 0; // only the width matters: see above
    vips_get_tile_size(whole.get_image(), &width, &height, &lines);
    return std::max(width, 1);
}

// Computes `rect` of the one-band image behind `region` as one area and copies what lies inside `box`
// into `out`, which holds `box` row by row (element type T); false if the library fails.
template <class T>
bool read_area(VipsRegion* region, VipsRect rect, Box box, std::vector<T>& out)
{
    if (vips_region_prepare(region, &rect) != 0)
        return false;
    const int from = std::max(rect.left, box.left), to = std::min(rect.left + rect.width, box.right);
    for (int y = std::max(rect.top, box.top); y < std::min(rect.top + rect.height, box.bottom); ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y - box.top) * box.width() + (from - box.left),
            VIPS_REGION_ADDR(region, from, y), sizeof(T) * (to - from));
    return true;
}

// The part `box` of the one-band image `image`, computed tile by tile in a grid of `tile` from its corner.
template <class T>
bool read_in_tiles(const vips::VImage& image, Box box, Size tile, std::vector<T>& out)
{
    out.assign(static_cast<std::size_t>(box.width()) * box.height(), T {});
    VipsRegion* region = vips_region_new(image.get_image());
    bool read = true;
    for (int top = box.top / tile.height * tile.height; read && top < box.bottom; top += tile.height)
        for (int left = box.left / tile.width * tile.width; read && left < box.right; left += tile.width)
            read = read_area(region, { left, top, std::min(tile.width, image.width() - left), std::min(tile.height, image.height() - top) }, box, out);
    g_object_unref(region);
    return read;
}

// The vertical weights of output rows [top, bottom): for each row the first shrunk row it reads and
// the weight of each shrunk row from there on, the edge rows carrying the weights of the taps beyond
// the edge.
struct RowWeights {
    int first = 0;
    std::vector<int> weights;
};

// The library's 6-bit vertical masks come from a search whose outcome our own arithmetic matched on
// most rows but not all (one weight off by one moves a pixel by up to 4 levels; and where the search
// ends without its target the weights do not even sum to 64), so they are read from the library
// itself: a narrow image as tall as the source, flat at CALIBRATION_BASE, where column c < period has
// a raised pixel at every shrunk row k with k mod period == c and the last column stays flat, goes
// through the library's own vertical resize. The flat column's level gives the sum of a row's
// weights, and each other column, which sees exactly one raised shrunk row, that row's weight: a
// step of CALIBRATION_RISE / 64 per unit of weight is more than one level, so both are exact. It
// costs a resize of a (taps + 3) × height grey image, about 5 ms on 20000 rows. The 12-bit weights of
// the plain pass are read the same way through a 16-bit probe, as the horizontal ones are
// (measured_column_taps): the plain pass has the same weights for 8- and 16-bit pixels.
constexpr int CALIBRATION_BASE = 100;
constexpr int CALIBRATION_RISE = 127;
constexpr int MIN_WEIGHT = -CALIBRATION_BASE * 64 / CALIBRATION_RISE;
constexpr int MAX_WEIGHT = (255 - CALIBRATION_BASE) * 64 / CALIBRATION_RISE;
constexpr int HORIZONTAL_BASE = 30000; // the 16-bit probes' flat level

int weighted_level(int sum) { return std::clamp((sum + (1 << (VECTOR_SHIFT - 1))) >> VECTOR_SHIFT, 0, 255); }

// The vertical probe's levels at output rows [top, top + available), `width` a row, computed as the
// whole resize computes them; `available` is how many rows the library's result has there.
template <class T>
bool vertical_probe_levels(const Axis& rows, int size_height, int top, int bottom, T base, T raised, std::vector<int>& levels, int& available)
{
    const int period = rows.points + 2;
    const int width = period + 1;
    std::vector<T> probe(static_cast<std::size_t>(width) * rows.source, base);
    for (int y = 0; y < rows.source; ++y)
        probe[static_cast<std::size_t>(y) * width + (y / rows.shrink) % period] = raised;
    vips::VImage in = vips::VImage::new_from_memory(probe.data(), probe.size() * sizeof(T), width, rows.source, 1,
        sizeof(T) == 1 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT);
    const double vscale = static_cast<double>(size_height) / rows.source;
    vips::VImage resized = in.resize(1.0, vips::VImage::option()->set("vscale", vscale)->set("kernel", VIPS_KERNEL_LANCZOS3));
    available = std::min(bottom, resized.height()) - top;
    if (resized.width() != width || resized.format() != in.format() || available < 1)
        return false;
    // The whole resize computes each row on its own (whole_resize_tile_width). Asking for them one
    // by one costs a library call a row, a third of a zoom step at the lowest zooms, so the part is
    // asked for at once, and only the rows whose centre lies within rounding of a mask boundary,
    // where stepping on from the part's first row may pick the other mask, are asked for again
    // alone. The margin, 1/1000 of a mask step, is far wider than the error of adding up a few
    // thousand steps; a row read alone is computed just as the whole resize computes it, so a row
    // taken in needlessly costs one call and nothing else. The rows alone come first: a region
    // already holding a row gives it again as it was computed instead of computing it anew.
    std::vector<int> alone;
    for (int y = top; y < top + available; ++y)
        if (rows.near_mask_boundary(y))
            alone.push_back(y);
    std::vector<T> alone_levels(static_cast<std::size_t>(width) * alone.size());
    bool read = true;
    for (std::size_t i = 0; read && i < alone.size(); ++i) {
        std::vector<T> row(width);
        VipsRegion* region = vips_region_new(resized.get_image());
        read = read_area(region, { 0, alone[i], width, 1 }, { 0, alone[i], width, alone[i] + 1 }, row);
        g_object_unref(region);
        std::copy(row.begin(), row.end(), alone_levels.begin() + static_cast<std::ptrdiff_t>(i) * width);
    }
    std::vector<T> part(static_cast<std::size_t>(width) * available);
    if (read) {
        VipsRegion* region = vips_region_new(resized.get_image());
        read = read_area(region, { 0, top, width, available }, { 0, top, width, top + available }, part);
        g_object_unref(region);
    }
    for (std::size_t i = 0; read && i < alone.size(); ++i)
        std::copy_n(alone_levels.begin() + static_cast<std::ptrdiff_t>(i) * width, width,
            part.begin() + static_cast<std::ptrdiff_t>(alone[i] - top) * width);
    levels.assign(part.begin(), part.end());
    return read;
}

util::Result<std::vector<RowWeights>> measured_row_weights(const Axis& rows, int size_height, int top, int bottom, int shift)
{
    const auto unmeasured = [] { return util::Result<std::vector<RowWeights>>::failure("The resize weights could not be measured."); };
    // One row more on each side than our own reckoning of a row's taps: where the centre falls within
    // a rounding error of a whole row, the library's window may start one row off ours.
    const int period = rows.points + 2;
    const int width = period + 1;
    if (auto started = ensure_vips(); !started)
        return started.error();
    std::vector<int> levels;
    int available = 0;
    try {
        const bool read = shift == VECTOR_SHIFT
            ? vertical_probe_levels<std::uint8_t>(rows, size_height, top, bottom, CALIBRATION_BASE, CALIBRATION_BASE + CALIBRATION_RISE, levels, available)
            : vertical_probe_levels<std::uint16_t>(rows, size_height, top, bottom, HORIZONTAL_BASE, HORIZONTAL_BASE + (1 << PLAIN_SHIFT), levels, available);
        if (available < 1)
            return unmeasured();
        if (!read)
            return util::Result<std::vector<RowWeights>>::failure(vips_failure("The resize weights could not be measured"));
    } catch (const vips::VError&) {
        return util::Result<std::vector<RowWeights>>::failure(vips_failure("The resize weights could not be measured"));
    }
    // 16-bit sums hold 6-bit weights whose magnitudes sum to under 128 (add_weighted_row); 32-bit ones
    // any 12-bit weights a 16-bit probe can show.
    const int max_magnitude = shift == VECTOR_SHIFT ? 127 : std::numeric_limits<std::int32_t>::max() / 255;
    std::vector<RowWeights> out(bottom - top);
    for (int y = top; y < bottom; ++y) {
        // A library result shorter than asked is padded with its last row.
        const int shown = std::min(y, top + available - 1);
        const int* level = levels.data() + static_cast<std::size_t>(shown - top) * width;
        int total = 48;
        if (shift == VECTOR_SHIFT) {
            while (total <= 80 && weighted_level(CALIBRATION_BASE * total) != level[period])
                ++total;
            if (total > 80)
                return unmeasured();
        }
        int mask = 0;
        const int tap = rows.first_tap(shown, &mask);
        RowWeights& row = out[y - top];
        row.first = std::clamp(tap - 1, 0, rows.shrunk - 1);
        const int last = std::clamp(tap + rows.points, 0, rows.shrunk - 1);
        int magnitude = 0;
        for (int k = row.first; k <= last; ++k) {
            int w = MIN_WEIGHT;
            if (shift == VECTOR_SHIFT) {
                while (w <= MAX_WEIGHT && weighted_level(CALIBRATION_BASE * total + CALIBRATION_RISE * w) != level[k % period])
                    ++w;
                if (w > MAX_WEIGHT)
                    return unmeasured();
            } else {
                w = level[k % period] - level[period]; // a raised row adds exactly its weight
            }
            row.weights.push_back(w);
            magnitude += std::abs(w);
        }
        if (magnitude > max_magnitude)
            return util::Result<std::vector<RowWeights>>::failure("The resize weights are out of range.");
    }
    return out;
}

// Output rows [first, last) of the vertical Lanczos pass into `down`, from the shrunk rows that
// start at shrunk row `row_first`, `row_bytes` a row.
template <class Sum, int SHIFT>
void vertical_rows(const std::vector<RowWeights>& row_weights, const std::uint8_t* shrunk, int row_first, std::size_t row_bytes,
    std::uint8_t* down, int first, int last)
{
    std::vector<Sum> sums(row_bytes);
    for (int y = first; y < last; ++y) {
        const RowWeights& weights = row_weights[y];
        std::fill(sums.begin(), sums.end(), Sum { 0 });
        for (std::size_t i = 0; i < weights.weights.size(); ++i)
            add_weighted_row(shrunk + row_bytes * (weights.first + i - row_first), weights.weights[i], sums.data(), row_bytes);
        store_weighted_row<Sum, SHIFT>(sums.data(), down + row_bytes * y, row_bytes);
    }
}

// Each output column's taps, those beyond an edge folded into the edge column's weight; `first` is
// relative to the first shrunk column the region reads.
struct ColumnTaps {
    int first = 0;
    std::vector<int> weights;
};

// The horizontal box shrink and Lanczos pass over rows of the vertical pass's result, with the
// channel count known to the compiler so that the per-pixel loops unroll.
struct HorizontalPass {
    int shrink;
    int first_left;    // the first shrunk column's first byte column in a row of the input
    int span;          // pixels in an input row
    int shrunk_columns;
    const std::vector<ColumnTaps>& taps;

    template <int CHANNELS>
    void run(const std::uint8_t* rows, std::size_t row_bytes, Image& result, int first, int last) const
    {
        const Divider divider(shrink);
        std::vector<std::uint8_t> across(static_cast<std::size_t>(shrunk_columns) * CHANNELS);
        for (int y = first; y < last; ++y) {
            const std::uint8_t* in = rows + row_bytes * y;
            for (int c = 0; c < shrunk_columns; ++c) {
                const int left = first_left + c * shrink;
                std::uint32_t sums[CHANNELS] = {};
                const int whole = std::min(shrink, span - left); // the last block is filled with the last column
                const std::uint8_t* pixel = in + static_cast<std::size_t>(left) * CHANNELS;
                for (int k = 0; k < whole; ++k, pixel += CHANNELS)
                    for (int ch = 0; ch < CHANNELS; ++ch)
                        sums[ch] += pixel[ch];
                const std::uint8_t* last_pixel = in + static_cast<std::size_t>(span - 1) * CHANNELS;
                for (int k = whole; k < shrink; ++k)
                    for (int ch = 0; ch < CHANNELS; ++ch)
                        sums[ch] += last_pixel[ch];
                for (int ch = 0; ch < CHANNELS; ++ch)
                    across[static_cast<std::size_t>(c) * CHANNELS + ch] = static_cast<std::uint8_t>(static_cast<int>((sums[ch] + divider.half) * divider.reciprocal));
            }
            std::uint8_t* out = result.row(y);
            for (const ColumnTaps& column : taps) {
                const std::uint8_t* pixel = across.data() + static_cast<std::size_t>(column.first) * CHANNELS;
                int sums[CHANNELS] = {};
                for (int weight : column.weights) {
                    for (int ch = 0; ch < CHANNELS; ++ch)
                        sums[ch] += weight * pixel[ch];
                    pixel += CHANNELS;
                }
                for (int ch = 0; ch < CHANNELS; ++ch)
                    *out++ = clip_horizontal(sums[ch]);
            }
        }
    }
};

// The horizontal weights read from the library as the vertical ones are (measured_row_weights), but
// through a 16-bit probe: the library's horizontal pass has 12-bit weights, which 16-bit levels give
// exactly (a raised block of 4096 adds exactly its weight), where our own search for them differs in
// a few columns (2 levels seen). Row r < period of the probe is raised at the shrunk columns k with
// k mod period == r; the last row stays flat.
util::Result<std::vector<ColumnTaps>> measured_column_taps(const Axis& columns, int size_width, int left, int right, int tile_width)
{
    const auto unmeasured = [] { return util::Result<std::vector<ColumnTaps>>::failure("The resize weights could not be measured."); };
    const int period = columns.points + 2;
    std::vector<std::uint16_t> probe(static_cast<std::size_t>(columns.source) * (period + 1), HORIZONTAL_BASE);
    for (int x = 0; x < columns.source; ++x)
        probe[static_cast<std::size_t>((x / columns.shrink) % period) * columns.source + x] = HORIZONTAL_BASE + (1 << HORIZONTAL_SHIFT);
    if (auto started = ensure_vips(); !started)
        return started.error();
    std::vector<std::uint16_t> levels;
    int available = 0;
    try {
        vips::VImage in = vips::VImage::new_from_memory(probe.data(), probe.size() * sizeof(std::uint16_t), columns.source, period + 1, 1, VIPS_FORMAT_USHORT);
        const double hscale = static_cast<double>(size_width) / columns.source;
        vips::VImage resized = in.resize(hscale, vips::VImage::option()->set("vscale", 1.0)->set("kernel", VIPS_KERNEL_LANCZOS3));
        available = std::min(right, resized.width()) - left;
        if (resized.height() != period + 1 || resized.format() != VIPS_FORMAT_USHORT || available < 1)
            return unmeasured();
        if (!read_in_tiles(resized, { left, 0, left + available, period + 1 }, { tile_width, period + 1 }, levels))
            return util::Result<std::vector<ColumnTaps>>::failure(vips_failure("The resize weights could not be measured"));
    } catch (const vips::VError&) {
        return util::Result<std::vector<ColumnTaps>>::failure(vips_failure("The resize weights could not be measured"));
    }
    if (levels.size() != static_cast<std::size_t>(available) * (period + 1))
        return unmeasured();
    std::vector<ColumnTaps> out(right - left);
    for (int x = left; x < right; ++x) {
        const int shown = std::min(x, left + available - 1) - left;
        const int flat = levels[static_cast<std::size_t>(period) * available + shown];
        int mask = 0;
        const int tap = columns.first_tap(std::min(x, left + available - 1), &mask);
        ColumnTaps& taps = out[x - left];
        taps.first = std::clamp(tap - 1, 0, columns.shrunk - 1);
        const int last = std::clamp(tap + columns.points, 0, columns.shrunk - 1);
        for (int k = taps.first; k <= last; ++k)
            taps.weights.push_back(levels[static_cast<std::size_t>(k % period) * available + shown] - flat);
    }
    return out;
}

} // namespace

bool reduce_region_serves(Size image, Size size, Resample filter)
{
    if (filter != Resample::Lanczos || size.width < 1 || size.height < 1)
        return false;
    const double across = 1.0 / (static_cast<double>(size.width) / image.width);
    const double down = 1.0 / (static_cast<double>(size.height) / image.height);
    // Beyond 4096 the divider above is no longer exact; such a zoom shows a few pixels anyway.
    return std::floor(across / GAP) >= MIN_SHRINK && std::floor(down / GAP) >= MIN_SHRINK && across < 4096 && down < 4096;
}

util::Result<Image> reduce_region(const Image& image, Size size, Box region)
{
    try {
        const Axis rows = plan_axis(image.height(), size.height);
        const Axis columns = plan_axis(image.width(), size.width);
        const int channels = image.channels();

        // Which shrunk rows and columns the region reads, and the source columns under those columns.
        // Plain names rather than structured bindings: the worker lambdas below capture them.
        const auto row_span = taps_span(rows, region.top, region.bottom);
        const auto column_span = taps_span(columns, region.left, region.right);
        const int row_first = row_span.first, row_last = row_span.second;
        const int column_first = column_span.first, column_last = column_span.second;
        const int source_left = column_first * columns.shrink;
        const int source_right = std::min(image.width(), column_last * columns.shrink);
        const int span = source_right - source_left;
        const std::size_t span_bytes = static_cast<std::size_t>(span) * channels;

        // 1. Vertical box shrink of the rows needed, over the needed source columns.
        const int shrunk_rows = row_last - row_first;
        // Left unset: every byte is written below, by the threads, so the pages are first touched in parallel.
        auto shrunk = std::make_unique_for_overwrite<std::uint8_t[]>(span_bytes * shrunk_rows);
        parallel_rows(shrunk_rows, span_bytes * shrunk_rows * rows.shrink, [&](int first, int last) {
            const std::size_t offset = static_cast<std::size_t>(source_left) * channels;
            // 16-bit sums while 255 × the factor fits, twice as many a vector.
            if (rows.shrink <= 257)
                shrink_rows<std::uint16_t>(image, rows.shrink, row_first, offset, span_bytes, shrunk.get(), first, last);
            else
                shrink_rows<std::uint32_t>(image, rows.shrink, row_first, offset, span_bytes, shrunk.get(), first, last);
        });

        // 2. Vertical Lanczos to the region's rows, with the library's own weights.
        const int vertical_shift = library_vertical_shift();
        auto row_weights = measured_row_weights(rows, size.height, region.top, region.bottom, vertical_shift);
        if (!row_weights.ok())
            return row_weights.error();
        const int out_rows = region.height();
        auto down = std::make_unique_for_overwrite<std::uint8_t[]>(span_bytes * out_rows);
        parallel_rows(out_rows, span_bytes * out_rows * rows.points, [&](int first, int last) {
            if (vertical_shift == VECTOR_SHIFT)
                vertical_rows<std::int16_t, VECTOR_SHIFT>(row_weights.value(), shrunk.get(), row_first, span_bytes, down.get(), first, last);
            else
                vertical_rows<std::int32_t, PLAIN_SHIFT>(row_weights.value(), shrunk.get(), row_first, span_bytes, down.get(), first, last);
        });
        shrunk.reset();

        // 3 and 4. Horizontal box shrink, then horizontal Lanczos, row by row.
        Image result(region.width(), out_rows, image.mode());
        const int shrunk_columns = column_last - column_first;
        auto measured_columns = measured_column_taps(columns, size.width, region.left, region.right, whole_resize_tile_width(image, size));
        if (!measured_columns.ok())
            return measured_columns.error();
        std::vector<ColumnTaps>& column_taps = measured_columns.value();
        for (ColumnTaps& taps : column_taps)
            taps.first -= column_first;
        parallel_rows(out_rows, span_bytes * out_rows, [&](int first, int last) {
            const HorizontalPass pass { columns.shrink, column_first * columns.shrink - source_left, span, shrunk_columns, column_taps };
            switch (channels) {
            case 1: pass.run<1>(down.get(), span_bytes, result, first, last); break;
            case 3: pass.run<3>(down.get(), span_bytes, result, first, last); break;
            default: pass.run<4>(down.get(), span_bytes, result, first, last); break;
            }
        });
        return result;
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory for the resized image.");
    }
}

} // namespace imaging::detail
