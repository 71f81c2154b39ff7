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
    taps.count = static_cast<int>(std::ceil(SUPPORT)) * 2 + 1;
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

// One row across: `in` points at pixel 0 of a row that has at least `taps.count` repeated edge
// pixels beyond either end.
template <int CHANNELS>
void across_row_of(const std::uint8_t* in, std::uint8_t* out, const Taps& taps, int out_w)
{
    for (int x = 0; x < out_w; ++x) {
        const std::int32_t* weights = &taps.weights[static_cast<std::size_t>(x) * taps.count];
        const std::uint8_t* from = in + static_cast<std::ptrdiff_t>(taps.first[x]) * CHANNELS;
        std::int32_t sums[CHANNELS] = {};
        for (int k = 0; k < taps.count; ++k, from += CHANNELS)
            for (int c = 0; c < CHANNELS; ++c)
                sums[c] += weights[k] * from[c];
        for (int c = 0; c < CHANNELS; ++c)
            out[static_cast<std::size_t>(x) * CHANNELS + c] = to_byte(sums[c]);
    }
}

void across_row(const std::uint8_t* in, std::uint8_t* out, const Taps& taps, int out_w, int channels)
{
    switch (channels) {
    case 1: across_row_of<1>(in, out, taps, out_w); break;
    case 3: across_row_of<3>(in, out, taps, out_w); break;
    default: across_row_of<4>(in, out, taps, out_w); break;
    }
}

} // namespace

bool enlarges(Size from, Size to) { return to.width >= from.width && to.height >= from.height; }

void enlarge_lanczos(const Image& source, Image& target, Box box)
{
    int channels = source.channels();
    int in_w = source.width(), in_h = source.height(), out_w = box.width(), out_h = box.height();
    Taps across = taps_for(in_w, out_w), down = taps_for(in_h, out_h);

    // Across: every source row to the output width, kept at 8 bits as the page is. Each row is
    // first copied with its edge pixels repeated beyond both ends, so every tap reads straight on.
    std::vector<std::uint8_t> wide(static_cast<std::size_t>(out_w) * channels * in_h);
    std::size_t wide_stride = static_cast<std::size_t>(out_w) * channels;
    int pad = across.count;
    parallel_rows(in_h, wide.size(), [&](int first_row, int last_row) {
        std::vector<std::uint8_t> padded(static_cast<std::size_t>(in_w + 2 * pad) * channels);
        for (int y = first_row; y < last_row; ++y) {
            const std::uint8_t* in = source.row(y);
            for (int x = -pad; x < in_w + pad; ++x)
                std::copy_n(in + static_cast<std::size_t>(std::clamp(x, 0, in_w - 1)) * channels, channels,
                    padded.data() + static_cast<std::size_t>(x + pad) * channels);
            across_row(padded.data() + static_cast<std::size_t>(pad) * channels, wide.data() + wide_stride * y, across, out_w, channels);
        }
    });

    // Down: every output row from the taps' wide rows, straight into the target. The products are
    // 16 × 16 bits widened to 32, which vectorises without SSE4's 32-bit multiply.
    parallel_rows(out_h, wide_stride * out_h, [&, wide_stride](int first_row, int last_row) {
        std::vector<std::int32_t> sums(wide_stride);
        const std::uint8_t* wide_rows = wide.data();
        for (int y = first_row; y < last_row; ++y) {
            std::int32_t* sum = sums.data();
            std::fill_n(sum, wide_stride, 0);
            const std::int32_t* weights = &down.weights[static_cast<std::size_t>(y) * down.count];
            const int* index = &down.index[static_cast<std::size_t>(y) * down.count];
            for (int k = 0; k < down.count; ++k) {
                const std::uint8_t* in = wide_rows + wide_stride * index[k];
                const std::int16_t weight = static_cast<std::int16_t>(weights[k]);
                for (std::size_t i = 0; i < wide_stride; ++i)
                    sum[i] += static_cast<std::int32_t>(weight) * static_cast<std::int16_t>(in[i]);
            }
            std::uint8_t* out = target.pixel(box.left, box.top + y);
            for (std::size_t i = 0; i < wide_stride; ++i) {
                std::int32_t value = (sum[i] + (1 << (WEIGHT_BITS - 1))) >> WEIGHT_BITS;
                out[i] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    });
}

} // namespace imaging::detail
