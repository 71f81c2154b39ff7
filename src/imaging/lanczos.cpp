// Measured on the face enhancer's preview (480 × 540 to 240 × 270) and the slider enhancer's (1100 ×
// 825 to 562 × 422): 1.5 and 12–37 ms through the library, whose set-up is most of it, against a
// fraction of a millisecond here on the worker threads. In the document resizer's view of a 14138 ×
// 20000 working image the library's resize, cut to the canvas, read whole source rows for its pass
// down and took 110–360 ms a zoom step; here a step reads only the source under the canvas, once
// (bench/zoom_resample_bench.cpp prints the figures).
#include "imaging/lanczos.hpp"

#include "imaging/parallel.hpp"
#include "imaging/vector_clones.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

namespace detail {

LanczosTaps lanczos_taps(int length, double scale, int first_output, int outputs)
{
    const double stretch = std::max(scale, 1.0); // a reduction widens the kernel by its factor
    const double support = 3.0 * stretch;
    LanczosTaps taps;
    taps.count = static_cast<int>(std::ceil(2.0 * support)) + 1;
    const std::size_t count = static_cast<std::size_t>(taps.count);
    taps.index.resize(count * static_cast<std::size_t>(outputs));
    taps.weights.resize(taps.index.size());
    std::vector<double> exact(count);
    for (int o = 0; o < outputs; ++o) {
        const double centre = (static_cast<double>(first_output) + o + 0.5) * scale;
        const int first = static_cast<int>(std::floor(centre - support + 0.5));
        double sum = 0;
        for (std::size_t k = 0; k < count; ++k)
            sum += exact[k] = lanczos3((first + static_cast<double>(k) + 0.5 - centre) / stretch);
        const std::size_t at = static_cast<std::size_t>(o) * count;
        int total = 0;
        std::size_t heaviest = 0;
        for (std::size_t k = 0; k < count; ++k) {
            taps.index[at + k] = std::clamp(first + static_cast<int>(k), 0, length - 1);
            total += taps.weights[at + k] = static_cast<std::int16_t>(std::lround(exact[k] / sum * (1 << LANCZOS_WEIGHT_BITS)));
            if (taps.weights[at + k] > taps.weights[at + heaviest])
                heaviest = k;
        }
        taps.weights[at + heaviest] = static_cast<std::int16_t>(taps.weights[at + heaviest] + (1 << LANCZOS_WEIGHT_BITS) - total);
    }
    return taps;
}

int box_shrink_factor(int from, int to)
{
    constexpr double GAP = 2.0;   // the reduction left to the kernel: from 2 up to 4
    constexpr int MOST = 1024;    // keeps a block's sum exact in the box mean's 64-bit reciprocal
    const double factor = static_cast<double>(from) / to;
    return static_cast<int>(std::clamp(std::floor(factor / GAP), 1.0, static_cast<double>(MOST)));
}

namespace {

int ceil_div(int a, int b) { return (a + b - 1) / b; }

std::uint8_t to_level(std::int32_t sum)
{
    return static_cast<std::uint8_t>(std::clamp((sum + (1 << (LANCZOS_WEIGHT_BITS - 1))) >> LANCZOS_WEIGHT_BITS, 0, 255));
}

// Adds one row's bytes into the block's sums; built for AVX2 too (whole-number adds, the same sums).
template <class Sum>
KL_AVX2_CLONES void add_row(const std::uint8_t* __restrict in, Sum* __restrict sums, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        sums[i] = static_cast<Sum>(sums[i] + in[i]);
}

// The rows of the box-shrunk image that a part reads, one at a time: the rounded mean of each block
// of shrink_x × shrink_y source pixels, over the shrunk columns [first_column, first_column + columns).
class ShrunkRows {
public:
    ShrunkRows(const Image& source, int shrink_x, int shrink_y, int first_column, int columns)
        : m_source(source)
        , m_shrink_x(shrink_x)
        , m_shrink_y(shrink_y)
        , m_channels(source.channels())
        , m_first_byte(static_cast<std::size_t>(first_column) * shrink_x * m_channels)
        , m_source_columns(std::min(source.width(), (first_column + columns) * shrink_x) - first_column * shrink_x)
        , m_columns(columns)
    {
        // (t + n / 2) / n as (t + n / 2) × ⌊2^52 / n + 1⌋ >> 52: exact while t × n < 2^52, and t < 256 n.
        const std::uint64_t n = static_cast<std::uint64_t>(shrink_x) * shrink_y;
        m_reciprocal = (std::uint64_t { 1 } << 52) / n + 1;
        m_half = static_cast<std::uint32_t>(n / 2);
        if (shrink_y <= MOST_ROWS_IN_16_BITS)
            m_sums16.resize(static_cast<std::size_t>(m_source_columns) * m_channels);
        else
            m_sums32.resize(static_cast<std::size_t>(m_source_columns) * m_channels);
    }

    // Whether the shrunk rows are the source's own (no box on either axis), read in place.
    bool in_place() const { return m_shrink_x == 1 && m_shrink_y == 1; }

    // Shrunk row r (inside the shrunk image) from the part's first column on, `columns` pixels: the
    // source's own row where in_place(), else computed into `out`.
    const std::uint8_t* row(int r, std::uint8_t* out)
    {
        if (in_place())
            return m_source.row(r) + m_first_byte;
        if (m_shrink_y <= MOST_ROWS_IN_16_BITS)
            sum_block(r, m_sums16, out);
        else
            sum_block(r, m_sums32, out);
        return out;
    }

private:
    static constexpr int MOST_ROWS_IN_16_BITS = 257; // 257 × 255 fits, and 16-bit sums add twice as many at once

    template <class Sum>
    void sum_block(int r, std::vector<Sum>& sums, std::uint8_t* out)
    {
        std::fill(sums.begin(), sums.end(), Sum { 0 });
        const int top = r * m_shrink_y;
        for (int k = 0; k < m_shrink_y; ++k)
            add_row(m_source.row(std::min(top + k, m_source.height() - 1)) + m_first_byte, sums.data(), sums.size());
        // Blocks wholly inside the source first, without a clamp on every read, three channels at
        // a time where the picture has three: a passport photo's reduction spent a fifth of its
        // time here.
        const int whole = std::min(m_columns, m_source_columns / m_shrink_x);
        if (m_channels == 3)
            whole_blocks<3>(sums.data(), whole, out);
        else
            whole_blocks<0>(sums.data(), whole, out);
        out += static_cast<std::size_t>(whole) * m_channels;
        const int last = m_source_columns - 1;
        for (int c = whole; c < m_columns; ++c)
            for (int channel = 0; channel < m_channels; ++channel) {
                std::uint64_t total = m_half;
                for (int j = 0; j < m_shrink_x; ++j)
                    total += sums[static_cast<std::size_t>(std::min(c * m_shrink_x + j, last)) * m_channels + channel];
                *out++ = static_cast<std::uint8_t>((total * m_reciprocal) >> 52);
            }
    }

    // The rounded means of the first `blocks` blocks of a row's column sums; CHANNELS is the
    // picture's channel count when fixed at compile time, 0 for any.
    template <int CHANNELS, class Sum>
    void whole_blocks(const Sum* sums, int blocks, std::uint8_t* out) const
    {
        const int channels = CHANNELS ? CHANNELS : m_channels;
        const std::size_t step = static_cast<std::size_t>(m_shrink_x) * channels;
        for (int c = 0; c < blocks; ++c, sums += step)
            for (int channel = 0; channel < channels; ++channel) {
                std::uint64_t total = m_half;
                for (int j = 0; j < m_shrink_x; ++j)
                    total += sums[static_cast<std::size_t>(j) * channels + channel];
                *out++ = static_cast<std::uint8_t>((total * m_reciprocal) >> 52);
            }
    }

    const Image& m_source;
    int m_shrink_x, m_shrink_y, m_channels;
    std::size_t m_first_byte;
    int m_source_columns, m_columns;
    std::uint64_t m_reciprocal = 1;
    std::uint32_t m_half = 0;
    std::vector<std::uint16_t> m_sums16; // one of the two, by the block's height
    std::vector<std::uint32_t> m_sums32;
};

#if defined(__SSE2__) && defined(__GNUC__)
// One output pixel of three or four values from its taps, two taps at a time: each pair of pixels
// is interleaved value by value into 16-bit lanes and multiplied by the two weights side by side,
// so that one multiply-add gives every value's two products summed. The sums are whole numbers, the
// same as one tap at a time; the packs clip them to 0 … 255 as to_level does. SSE2 is in every
// x86-64 processor. Four bytes are read a tap: three values a pixel read the first byte of the next
// pixel too, into a lane whose sum is never stored, so `in` has one byte to spare past its end.
template <int CHANNELS>
[[gnu::always_inline]] inline void across_pixel_sse2(const std::uint8_t* in, const int* index, const std::int16_t* weight, std::size_t count, int offset, std::uint8_t* out)
{
    const auto load = [&](std::size_t k) {
        std::int32_t word;
        std::memcpy(&word, in + static_cast<std::size_t>(index[k] - offset) * CHANNELS, sizeof word);
        return _mm_cvtsi32_si128(word);
    };
    // Two neighbouring weights are the pair as it lies in memory, the first in the low half (x86 is
    // little-endian).
    const auto pair = [&](std::size_t k) {
        std::int32_t both;
        std::memcpy(&both, weight + k, sizeof both);
        return _mm_set1_epi32(both);
    };
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    std::size_t k = 0;
    for (; k + 1 < count; k += 2)
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(load(k), load(k + 1)), zero), pair(k)));
    if (k < count) // the last tap alone, with a weight of 0 beside it
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(load(k), zero), zero), _mm_set1_epi32(static_cast<std::uint16_t>(weight[k]))));
    sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (LANCZOS_WEIGHT_BITS - 1))), LANCZOS_WEIGHT_BITS);
    const __m128i levels = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
    const std::int32_t bytes = _mm_cvtsi128_si32(levels);
    std::memcpy(out, &bytes, CHANNELS);
}
#endif

// One output row across: each value the weighted sum of its taps in `in`, whose pixel 0 is tap
// index `offset`. Built for AVX2 too.
template <int CHANNELS>
KL_AVX2_CLONES void resample_across(const std::uint8_t* __restrict in, const LanczosTaps& taps, int offset, std::uint8_t* __restrict out,
    int outputs)
{
    const std::size_t count = static_cast<std::size_t>(taps.count);
    for (int x = 0; x < outputs; ++x) {
        const int* index = &taps.index[static_cast<std::size_t>(x) * count];
        const std::int16_t* weight = &taps.weights[static_cast<std::size_t>(x) * count];
#if defined(__SSE2__) && defined(__GNUC__)
        if constexpr (CHANNELS != 1) {
            across_pixel_sse2<CHANNELS>(in, index, weight, count, offset, out);
            out += CHANNELS;
            continue;
        }
#endif
        std::int32_t sum[CHANNELS] = {};
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t* p = in + static_cast<std::size_t>(index[k] - offset) * CHANNELS;
            for (int c = 0; c < CHANNELS; ++c)
                sum[c] += weight[k] * p[c];
        }
        for (int c = 0; c < CHANNELS; ++c)
            *out++ = to_level(sum[c]);
    }
}

void resample_across(int channels, const std::uint8_t* in, const LanczosTaps& taps, int offset, std::uint8_t* out, int outputs)
{
    switch (channels) {
    case 1: resample_across<1>(in, taps, offset, out, outputs); break;
    case 3: resample_across<3>(in, taps, offset, out, outputs); break;
    default: resample_across<4>(in, taps, offset, out, outputs); break;
    }
}

// One output row down: each value the weighted sum of the same value in each tap row. Integer
// multiply-adds only: built for AVX2 too, the same result bit for bit.
KL_AVX2_CLONES void resample_down(const std::uint8_t* const* rows, const std::int16_t* weights, int count, std::int32_t* __restrict sums,
    std::uint8_t* __restrict out, std::size_t length)
{
    // Two taps a sweep: half the traffic through the sums.
    std::fill(sums, sums + length, std::int32_t { 0 });
    int k = 0;
    for (; k + 1 < count; k += 2) {
        const std::uint8_t* __restrict first = rows[k];
        const std::uint8_t* __restrict second = rows[k + 1];
        const std::int16_t w0 = weights[k], w1 = weights[k + 1];
        for (std::size_t i = 0; i < length; ++i)
            sums[i] += w0 * static_cast<std::int16_t>(first[i]) + w1 * static_cast<std::int16_t>(second[i]);
    }
    if (k < count) {
        const std::uint8_t* __restrict from = rows[k];
        const std::int16_t weight = weights[k];
        for (std::size_t i = 0; i < length; ++i)
            sums[i] += weight * static_cast<std::int16_t>(from[i]);
    }
    for (std::size_t i = 0; i < length; ++i)
        out[i] = to_level(sums[i]);
}

} // namespace

void resample_lanczos_part(const Image& source, Size size, Box part, Image& target, int left, int top)
{
    const int channels = source.channels();
    const int shrink_x = box_shrink_factor(source.width(), size.width), shrink_y = box_shrink_factor(source.height(), size.height);
    // The kernel's scale is what the box leaves of the whole factor, so that output i stays centred
    // on source position (i + 0.5) × factor whether or not the last block is whole.
    const double scale_x = static_cast<double>(source.width()) / size.width / shrink_x;
    const double scale_y = static_cast<double>(source.height()) / size.height / shrink_y;
    const LanczosTaps across = lanczos_taps(ceil_div(source.width(), shrink_x), scale_x, part.left, part.width());
    const LanczosTaps down = lanczos_taps(ceil_div(source.height(), shrink_y), scale_y, part.top, part.height());
    const auto [lowest, highest] = std::minmax_element(across.index.begin(), across.index.end());
    const int first_column = *lowest, columns = *highest - *lowest + 1; // the shrunk columns the part reads
    const std::size_t ring_rows = static_cast<std::size_t>(down.count);
    const double reads = static_cast<double>(part.height()) * scale_y * shrink_y * columns * shrink_x * channels;

    const std::size_t span = static_cast<std::size_t>(columns) * channels;

    // Each thread takes its own output rows. Box-shrunk rows are kept in a ring as tall as one
    // output's taps down: the taps of successive outputs move down the image, so each is computed
    // once per thread and the ring stays in the cache.
    parallel_rows(part.height(), static_cast<std::size_t>(std::min(reads, 1e15)), [&](int first_row, int last_row) {
        ShrunkRows shrunk(source, shrink_x, shrink_y, first_column, columns);
        auto ring = std::make_unique_for_overwrite<std::uint8_t[]>(shrunk.in_place() ? 0 : span * ring_rows);
        auto low = std::make_unique_for_overwrite<std::uint8_t[]>(span + 1); // a byte to spare for the pass across
        std::vector<std::int32_t> sums(span);
        std::vector<const std::uint8_t*> rows(ring_rows);
        const auto slot = [&](int r) { return ring.get() + span * (static_cast<std::size_t>(r) % ring_rows); };
        int next = 0; // the first shrunk row not yet in the ring
        for (int y = first_row; y < last_row; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * ring_rows;
            const int* index = &down.index[at];
            if (!shrunk.in_place()) {
                for (int r = std::max(next, index[0]); r <= index[ring_rows - 1]; ++r)
                    shrunk.row(r, slot(r));
                next = std::max(next, index[ring_rows - 1] + 1);
            }
            for (std::size_t k = 0; k < ring_rows; ++k)
                rows[k] = shrunk.in_place() ? shrunk.row(index[k], nullptr) : slot(index[k]);
            resample_down(rows.data(), &down.weights[at], down.count, sums.data(), low.get(), span);
            resample_across(channels, low.get(), across, first_column, target.pixel(left, top + y), part.width());
        }
    });
}

} // namespace detail

util::Result<Image> reduce_lanczos(const Image& image, Size size)
{
    if (image.empty() || size.width < 1 || size.height < 1 || size.width > image.width() || size.height > image.height())
        return util::Result<Image>::failure("The image cannot be reduced to that size.");
    if (size == Size { image.width(), image.height() })
        return image.copy();
    try {
        Image out = Image::for_overwrite(size.width, size.height, image.mode()); // every value is written
        detail::resample_lanczos_part(image, size, { 0, 0, size.width, size.height }, out, 0, 0);
        return out;
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory to reduce the image.");
    }
}

} // namespace imaging
