#include "imaging/lanczos_enlarge.hpp"

#include "imaging/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace imaging::detail {

namespace {

constexpr int WEIGHT_BITS = 14; // each output's weights sum to exactly 1 << 14
constexpr double SUPPORT = 3.0;
// Taps per output when enlarging: the kernel's six lobes and one more for the centre's offset. A
// constant, so the loops over the taps unroll.
constexpr int TAPS = 7;

double lanczos3(double x)
{
    if (x == 0)
        return 1;
    if (x <= -SUPPORT || x >= SUPPORT)
        return 0;
    double pi_x = std::numbers::pi * x;
    return SUPPORT * std::sin(pi_x) * std::sin(pi_x / SUPPORT) / (pi_x * pi_x);
}

// For each output position: the input index and fixed-point weight of each of its taps. A tap
// beyond the image reads the edge pixel, which repeats the edge.
struct Taps {
    int count = 0;
    std::vector<int> index;            // count per output, inside the image
    std::vector<int> first;            // per output: the first tap's index, possibly beyond an edge
    std::vector<std::int32_t> weights; // count per output
};

Taps taps_for(int in_size, int out_size)
{
    double scale = static_cast<double>(in_size) / out_size; // ≤ 1 here: enlarging or keeping
    Taps taps;
    taps.count = TAPS;
    taps.index.resize(static_cast<std::size_t>(out_size) * taps.count);
    taps.first.resize(out_size);
    taps.weights.resize(taps.index.size());
    std::vector<double> exact(taps.count);
    for (int out = 0; out < out_size; ++out) {
        double centre = (out + 0.5) * scale;
        int first = static_cast<int>(std::floor(centre - SUPPORT + 0.5));
        double sum = 0;
        for (int k = 0; k < taps.count; ++k)
            sum += exact[k] = lanczos3(first + k + 0.5 - centre);
        std::size_t at = static_cast<std::size_t>(out) * taps.count;
        taps.first[out] = first;
        std::int32_t total = 0;
        int largest = 0;
        for (int k = 0; k < taps.count; ++k) {
            taps.index[at + k] = std::clamp(first + k, 0, in_size - 1);
            total += taps.weights[at + k] = static_cast<std::int32_t>(std::lround(exact[k] / sum * (1 << WEIGHT_BITS)));
            if (taps.weights[at + k] > taps.weights[at + largest])
                largest = k;
        }
        taps.weights[at + largest] += (1 << WEIGHT_BITS) - total; // the rounding error goes to the heaviest tap
    }
    return taps;
}

std::uint8_t to_byte(std::int32_t sum)
{
    return static_cast<std::uint8_t>(std::clamp((sum + (1 << (WEIGHT_BITS - 1))) >> WEIGHT_BITS, 0, 255));
}

// One row across, for the outputs first_x … first_x + out_w − 1: `in` points at pixel 0 of a row
// that has at least `taps.count` repeated edge pixels beyond either end.
template <int CHANNELS>
void across_row_of(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, const Taps& taps, int first_x, int out_w)
{
    const std::int32_t* __restrict all_weights = taps.weights.data() + static_cast<std::size_t>(first_x) * TAPS;
    const int* __restrict first = taps.first.data() + first_x;
    for (int x = 0; x < out_w; ++x) {
        const std::int32_t* weights = all_weights + static_cast<std::size_t>(x) * TAPS;
        const std::uint8_t* from = in + static_cast<std::ptrdiff_t>(first[x]) * CHANNELS;
        std::int32_t sums[CHANNELS] = {};
        for (int k = 0; k < TAPS; ++k, from += CHANNELS)
            for (int c = 0; c < CHANNELS; ++c)
                sums[c] += weights[k] * from[c];
        for (int c = 0; c < CHANNELS; ++c)
            out[static_cast<std::size_t>(x) * CHANNELS + c] = to_byte(sums[c]);
    }
}

void across_row(const std::uint8_t* in, std::uint8_t* out, const Taps& taps, int first_x, int out_w, int channels)
{
    switch (channels) {
    case 1: across_row_of<1>(in, out, taps, first_x, out_w); break;
    case 3: across_row_of<3>(in, out, taps, first_x, out_w); break;
    default: across_row_of<4>(in, out, taps, first_x, out_w); break;
    }
}

// One output row down from its seven wide rows: all taps of a byte at once, the sums in
// registers. The rows never overlap the output, which the compiler is told so that it vectorises.
void down_row(const std::uint8_t* const (&in)[TAPS], const std::int16_t (&weight)[TAPS], std::uint8_t* __restrict out, std::size_t length)
{
    const std::uint8_t* __restrict r0 = in[0];
    const std::uint8_t* __restrict r1 = in[1];
    const std::uint8_t* __restrict r2 = in[2];
    const std::uint8_t* __restrict r3 = in[3];
    const std::uint8_t* __restrict r4 = in[4];
    const std::uint8_t* __restrict r5 = in[5];
    const std::uint8_t* __restrict r6 = in[6];
    const std::int32_t w0 = weight[0], w1 = weight[1], w2 = weight[2], w3 = weight[3], w4 = weight[4], w5 = weight[5], w6 = weight[6];
    for (std::size_t i = 0; i < length; ++i) {
        std::int32_t sum = (1 << (WEIGHT_BITS - 1)) + w0 * r0[i] + w1 * r1[i] + w2 * r2[i] + w3 * r3[i] + w4 * r4[i] + w5 * r5[i] + w6 * r6[i];
        std::int32_t value = sum >> WEIGHT_BITS;
        out[i] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
}

} // namespace

bool enlarges(Size from, Size to) { return to.width >= from.width && to.height >= from.height; }

void enlarge_lanczos(const Image& source, Image& target, Box box)
{
    enlarge_lanczos_part(source, { box.width(), box.height() }, { 0, 0, box.width(), box.height() }, target, box.left, box.top);
}

void enlarge_lanczos_part(const Image& source, Size size, Box part, Image& target, int left, int top)
{
    int channels = source.channels();
    int in_w = source.width(), in_h = source.height(), out_w = part.width(), out_h = part.height();
    Taps across = taps_for(in_w, size.width), down = taps_for(in_h, size.height);

    // Only the source rows that the part's output rows read are taken across.
    int first_source_row = in_h, last_source_row = 0;
    for (int y = part.top; y < part.bottom; ++y)
        for (int k = 0; k < TAPS; ++k) {
            int row = down.index[static_cast<std::size_t>(y) * TAPS + k];
            first_source_row = std::min(first_source_row, row);
            last_source_row = std::max(last_source_row, row);
        }
    int source_rows = last_source_row - first_source_row + 1;

    // Across: those rows to the part's columns, kept at 8 bits as the page is. Each row is first
    // copied with its edge pixels repeated beyond both ends, so every tap reads straight on.
    std::vector<std::uint8_t> wide(static_cast<std::size_t>(out_w) * channels * source_rows);
    std::size_t wide_stride = static_cast<std::size_t>(out_w) * channels;
    int pad = across.count;
    parallel_rows(source_rows, wide.size(), [&](int first_row, int last_row) {
        std::vector<std::uint8_t> padded(static_cast<std::size_t>(in_w + 2 * pad) * channels);
        for (int y = first_row; y < last_row; ++y) {
            const std::uint8_t* in = source.row(first_source_row + y);
            for (int x = -pad; x < in_w + pad; ++x)
                std::copy_n(in + static_cast<std::size_t>(std::clamp(x, 0, in_w - 1)) * channels, channels,
                    padded.data() + static_cast<std::size_t>(x + pad) * channels);
            across_row(padded.data() + static_cast<std::size_t>(pad) * channels, wide.data() + wide_stride * y, across,
                part.left, out_w, channels);
        }
    });

    // Down: every output row of the part from the taps' wide rows, straight into the target.
    parallel_rows(out_h, wide_stride * out_h, [&, wide_stride](int first_row, int last_row) {
        const std::uint8_t* wide_rows = wide.data();
        for (int y = first_row; y < last_row; ++y) {
            const std::int32_t* weights = &down.weights[static_cast<std::size_t>(part.top + y) * TAPS];
            const int* index = &down.index[static_cast<std::size_t>(part.top + y) * TAPS];
            const std::uint8_t* in[TAPS];
            std::int16_t weight[TAPS];
            for (int k = 0; k < TAPS; ++k) {
                in[k] = wide_rows + wide_stride * (index[k] - first_source_row);
                weight[k] = static_cast<std::int16_t>(weights[k]);
            }
            down_row(in, weight, target.pixel(left, top + y), wide_stride);
        }
    });
}

} // namespace imaging::detail
