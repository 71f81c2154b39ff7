// Measured on the face enhancer's preview (480 × 540 to 240 × 270) and the slider enhancer's (1100 ×
// 825 to 562 × 422): 1.5 and 12–37 ms through the library, whose set-up is most of it, against a
// fraction of a millisecond here on the worker threads.
#include "imaging/lanczos.hpp"

#include "imaging/parallel.hpp"
#include "imaging/vector_clones.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>
#include <vector>

namespace imaging {

double lanczos3(double x)
{
    x = std::abs(x);
    if (x < 1e-9)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

namespace {

constexpr int WEIGHT_BITS = 14; // each output's weights sum to exactly 1 << 14

// The input positions one output position of a reduction reads, and their fixed-point weights.
struct Taps {
    int first = 0;
    std::vector<std::int16_t> weights; // 14-bit fractions; 16 bits let the row pass multiply 8 lanes at once
};

std::vector<Taps> reduction_taps(int in_size, int out_size)
{
    const double scale = static_cast<double>(in_size) / out_size;
    const double stretch = std::max(scale, 1.0); // a reduction widens the kernel by its factor
    const double support = 3.0 * stretch;
    std::vector<Taps> all(static_cast<std::size_t>(out_size));
    std::vector<double> exact;
    for (int i = 0; i < out_size; ++i) {
        const double centre = (i + 0.5) * scale;
        const int left = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int right = std::min(in_size, static_cast<int>(std::ceil(centre + support)));
        exact.clear();
        double sum = 0;
        for (int x = left; x < right; ++x)
            sum += exact.emplace_back(lanczos3((x + 0.5 - centre) / stretch));
        Taps& taps = all[static_cast<std::size_t>(i)];
        taps.first = left;
        int total = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < exact.size(); ++k) {
            total += taps.weights.emplace_back(static_cast<std::int16_t>(std::lround(exact[k] / sum * (1 << WEIGHT_BITS))));
            if (exact[k] > exact[largest])
                largest = k;
        }
        taps.weights[largest] = static_cast<std::int16_t>(taps.weights[largest] + (1 << WEIGHT_BITS) - total); // flat stays flat
    }
    return all;
}

std::uint8_t to_level(std::int32_t sum) { return static_cast<std::uint8_t>(std::clamp((sum + (1 << (WEIGHT_BITS - 1))) >> WEIGHT_BITS, 0, 255)); }

// Output rows [first, last) of the pass down: each value the weighted sum of its column's taps.
// Integer multiply-adds only: built for AVX2 too, the same result bit for bit.
KL_AVX2_CLONES void reduce_rows(const Image& image, const std::vector<Taps>& rows, Image& low, int first, int last)
{
    const std::size_t stride = image.stride();
    std::vector<std::int32_t> sums(stride);
    for (int y = first; y < last; ++y) {
        const Taps& taps = rows[static_cast<std::size_t>(y)];
        std::int32_t* __restrict sum = sums.data();
        std::fill(sum, sum + stride, 0);
        for (std::size_t k = 0; k < taps.weights.size(); ++k) {
            const std::uint8_t* __restrict from = image.row(taps.first + static_cast<int>(k));
            const std::int16_t weight = taps.weights[k];
            for (std::size_t i = 0; i < stride; ++i)
                sum[i] += weight * static_cast<std::int16_t>(from[i]);
        }
        std::uint8_t* __restrict to = low.row(y);
        for (std::size_t i = 0; i < stride; ++i)
            to[i] = to_level(sum[i]);
    }
}

// Output rows [first, last) of the pass across; built for AVX2 too.
KL_AVX2_CLONES void reduce_columns(const Image& low, const std::vector<Taps>& columns, Image& out, int first, int last)
{
    const int channels = low.channels();
    for (int y = first; y < last; ++y) {
        const std::uint8_t* from = low.row(y);
        std::uint8_t* to = out.row(y);
        for (int x = 0; x < out.width(); ++x) {
            const Taps& taps = columns[static_cast<std::size_t>(x)];
            if (channels == 3) { // the photos: one weight for all three values
                const std::uint8_t* p = from + static_cast<std::size_t>(taps.first) * 3;
                std::int32_t r = 0, g = 0, b = 0;
                for (std::size_t k = 0; k < taps.weights.size(); ++k, p += 3) {
                    const std::int32_t weight = taps.weights[k];
                    r += weight * p[0];
                    g += weight * p[1];
                    b += weight * p[2];
                }
                *to++ = to_level(r);
                *to++ = to_level(g);
                *to++ = to_level(b);
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                const std::uint8_t* p = from + static_cast<std::size_t>(taps.first) * channels + c;
                std::int32_t sum = 0;
                for (std::size_t k = 0; k < taps.weights.size(); ++k, p += channels)
                    sum += taps.weights[k] * *p;
                *to++ = to_level(sum);
            }
        }
    }
}

} // namespace

util::Result<Image> reduce_lanczos(const Image& image, Size size)
{
    if (image.empty() || size.width < 1 || size.height < 1 || size.width > image.width() || size.height > image.height())
        return util::Result<Image>::failure("The image cannot be reduced to that size.");
    if (size == Size { image.width(), image.height() })
        return image.copy();
    try {
        const std::vector<Taps> rows = reduction_taps(image.height(), size.height);
        const std::vector<Taps> columns = reduction_taps(image.width(), size.width);
        Image low = Image::for_overwrite(image.width(), size.height, image.mode()); // both passes write every value
        // The pass down reads every tap row of every output row: its share is its reads.
        const std::size_t read_down = low.byte_size() * (rows.front().weights.size() + 1);
        detail::parallel_rows(size.height, read_down, [&](int first, int last) { reduce_rows(image, rows, low, first, last); });
        Image out = Image::for_overwrite(size.width, size.height, image.mode());
        const std::size_t read_across = out.byte_size() * (columns.front().weights.size() + 1);
        detail::parallel_rows(size.height, read_across, [&](int first, int last) { reduce_columns(low, columns, out, first, last); });
        return out;
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory to reduce the image.");
    }
}

} // namespace imaging
