// Enlarging with Lanczos-3 in loops of its own (see lanczos.hpp for why and what was measured): both
// passes the same weighted sum of seven whole lines in 16-bit multiply-adds, the pass across
// turning blocks of rows on their side to get there.
#include "imaging/lanczos.hpp"
#include "imaging/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace imaging::detail {

namespace {

constexpr int WEIGHT_BITS = LANCZOS_WEIGHT_BITS;
// Taps per output when enlarging: the kernel's six lobes and one more for the centre's offset
// (lanczos_taps gives that many wherever neither side shrinks). A constant, so the loops over the
// taps unroll.
constexpr int TAPS = 7;

// Pixels of a `rows` × `cols` block turned on their side: pixel (x, y) of `in` becomes pixel (y, x)
// of `out`. Done in small tiles, so both sides stay in the cache.
template <int CHANNELS>
void turn_block_of(const std::uint8_t* in, std::size_t in_stride, int rows, int cols, std::uint8_t* out, std::size_t out_stride)
{
    constexpr int TILE = 16;
    for (int y0 = 0; y0 < rows; y0 += TILE)
        for (int x0 = 0; x0 < cols; x0 += TILE) {
            int y1 = std::min(rows, y0 + TILE), x1 = std::min(cols, x0 + TILE);
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* from = in + in_stride * y + static_cast<std::size_t>(x0) * CHANNELS;
                std::uint8_t* to = out + static_cast<std::size_t>(y) * CHANNELS;
                for (int x = x0; x < x1; ++x, from += CHANNELS)
                    std::memcpy(to + out_stride * x, from, CHANNELS);
            }
        }
}

// RGB pixels moved as four bytes, one load and one store where three bytes took two of each: the
// fourth byte read is the next pixel's first, and the fourth written lands on the next pixel of the
// same turned row, which a later step writes (rows and tiles go downwards). The last pixel of each
// row (whose fourth byte may lie past the image) and the whole last row (whose fourth byte would
// land on the next turned row's first pixel, written already) move as three bytes.
void turn_block_rgb(const std::uint8_t* in, std::size_t in_stride, int rows, int cols, std::uint8_t* out, std::size_t out_stride)
{
    constexpr int TILE = 16;
    for (int y0 = 0; y0 < rows; y0 += TILE)
        for (int x0 = 0; x0 < cols; x0 += TILE) {
            int y1 = std::min(rows, y0 + TILE), x1 = std::min(cols, x0 + TILE);
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* from = in + in_stride * y + static_cast<std::size_t>(x0) * 3;
                std::uint8_t* to = out + static_cast<std::size_t>(y) * 3;
                int x = x0;
                if (y < rows - 1) {
                    for (const int wide_end = std::min(x1, cols - 1); x < wide_end; ++x, from += 3) {
                        std::uint32_t pixel;
                        std::memcpy(&pixel, from, 4);
                        std::memcpy(to + out_stride * x, &pixel, 4);
                    }
                }
                for (; x < x1; ++x, from += 3)
                    std::memcpy(to + out_stride * x, from, 3);
            }
        }
}

void turn_block(int channels, const std::uint8_t* in, std::size_t in_stride, int rows, int cols, std::uint8_t* out, std::size_t out_stride)
{
    switch (channels) {
    case 1: turn_block_of<1>(in, in_stride, rows, cols, out, out_stride); break;
    case 3: turn_block_rgb(in, in_stride, rows, cols, out, out_stride); break;
    default: turn_block_of<4>(in, in_stride, rows, cols, out, out_stride); break;
    }
}

#if defined(__SSE2__) && defined(__GNUC__)
#define KL_X86_VECTORS 1

// Two 16-bit weights side by side in each 32-bit lane, the first in the low half.
std::int32_t weight_pair(std::int16_t low, std::int16_t high)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16) | static_cast<std::uint16_t>(low));
}

// The vector forms take two rows at a time through one multiply-add of 16-bit pairs, and the
// seventh row paired with a constant 1 whose weight is the rounding half. Saturating the shifted
// sums to 16 bits and then to unsigned bytes is the clamp to 0 … 255. Each goes on from byte `i`
// and returns where it stopped; the plain loop does the rest.
void add_pair_sse2(__m128i (&sum)[4], __m128i a, __m128i b, __m128i weights)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i low = _mm_unpacklo_epi8(a, b), high = _mm_unpackhi_epi8(a, b);
    sum[0] = _mm_add_epi32(sum[0], _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), weights));
    sum[1] = _mm_add_epi32(sum[1], _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), weights));
    sum[2] = _mm_add_epi32(sum[2], _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), weights));
    sum[3] = _mm_add_epi32(sum[3], _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), weights));
}

__m128i load_sse2(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

std::size_t weighted_rows_sse2(const std::uint8_t* const (&in)[TAPS], const std::int16_t (&weight)[TAPS], std::uint8_t* out, std::size_t i,
    std::size_t length)
{
    const __m128i w01 = _mm_set1_epi32(weight_pair(weight[0], weight[1])), w23 = _mm_set1_epi32(weight_pair(weight[2], weight[3]));
    const __m128i w45 = _mm_set1_epi32(weight_pair(weight[4], weight[5]));
    const __m128i w6r = _mm_set1_epi32(weight_pair(weight[6], 1 << (WEIGHT_BITS - 1)));
    const __m128i ones = _mm_set1_epi8(1);
    for (; i + 16 <= length; i += 16) {
        __m128i sum[4] = { _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128() };
        add_pair_sse2(sum, load_sse2(in[0] + i), load_sse2(in[1] + i), w01);
        add_pair_sse2(sum, load_sse2(in[2] + i), load_sse2(in[3] + i), w23);
        add_pair_sse2(sum, load_sse2(in[4] + i), load_sse2(in[5] + i), w45);
        add_pair_sse2(sum, load_sse2(in[6] + i), ones, w6r);
        for (__m128i& part : sum)
            part = _mm_srai_epi32(part, WEIGHT_BITS);
        __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum[0], sum[1]), _mm_packs_epi32(sum[2], sum[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    return i;
}

// The same in 32-byte registers. Every step works within each 16-byte half, so the halves come
// out of the packing in their own order.
__attribute__((target("avx2"))) inline void add_pair_avx2(__m256i (&sum)[4], __m256i a, __m256i b, __m256i weights)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i low = _mm256_unpacklo_epi8(a, b), high = _mm256_unpackhi_epi8(a, b);
    sum[0] = _mm256_add_epi32(sum[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), weights));
    sum[1] = _mm256_add_epi32(sum[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), weights));
    sum[2] = _mm256_add_epi32(sum[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), weights));
    sum[3] = _mm256_add_epi32(sum[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), weights));
}

__attribute__((target("avx2"))) inline __m256i load_avx2(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) std::size_t weighted_rows_avx2(const std::uint8_t* const (&in)[TAPS], const std::int16_t (&weight)[TAPS],
    std::uint8_t* out, std::size_t i, std::size_t length)
{
    const __m256i w01 = _mm256_set1_epi32(weight_pair(weight[0], weight[1])), w23 = _mm256_set1_epi32(weight_pair(weight[2], weight[3]));
    const __m256i w45 = _mm256_set1_epi32(weight_pair(weight[4], weight[5]));
    const __m256i w6r = _mm256_set1_epi32(weight_pair(weight[6], 1 << (WEIGHT_BITS - 1)));
    const __m256i ones = _mm256_set1_epi8(1);
    for (; i + 32 <= length; i += 32) {
        __m256i sum[4] = { _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256() };
        add_pair_avx2(sum, load_avx2(in[0] + i), load_avx2(in[1] + i), w01);
        add_pair_avx2(sum, load_avx2(in[2] + i), load_avx2(in[3] + i), w23);
        add_pair_avx2(sum, load_avx2(in[4] + i), load_avx2(in[5] + i), w45);
        add_pair_avx2(sum, load_avx2(in[6] + i), ones, w6r);
        for (__m256i& part : sum)
            part = _mm256_srai_epi32(part, WEIGHT_BITS);
        __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(sum[0], sum[1]), _mm256_packs_epi32(sum[2], sum[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
    }
    return i;
}
#endif

// out[i] = the seven rows' bytes at i weighted, rounded and clamped to a byte: both passes end
// here. The sums are exact 32-bit integers whichever way they are formed, so the vector forms give
// the same bytes as the plain loop.
void weighted_rows(const std::uint8_t* const (&in)[TAPS], const std::int16_t (&weight)[TAPS], std::uint8_t* __restrict out, std::size_t length)
{
    std::size_t i = 0;
#if defined(KL_X86_VECTORS)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2)
        i = weighted_rows_avx2(in, weight, out, i, length);
    i = weighted_rows_sse2(in, weight, out, i, length);
#endif
    const std::uint8_t* __restrict r0 = in[0];
    const std::uint8_t* __restrict r1 = in[1];
    const std::uint8_t* __restrict r2 = in[2];
    const std::uint8_t* __restrict r3 = in[3];
    const std::uint8_t* __restrict r4 = in[4];
    const std::uint8_t* __restrict r5 = in[5];
    const std::uint8_t* __restrict r6 = in[6];
    const std::int32_t w0 = weight[0], w1 = weight[1], w2 = weight[2], w3 = weight[3], w4 = weight[4], w5 = weight[5], w6 = weight[6];
    for (; i < length; ++i) {
        std::int32_t sum = (1 << (WEIGHT_BITS - 1)) + w0 * r0[i] + w1 * r1[i] + w2 * r2[i] + w3 * r3[i] + w4 * r4[i] + w5 * r5[i] + w6 * r6[i];
        std::int32_t value = sum >> WEIGHT_BITS;
        out[i] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
}

// One output line from the seven input lines its taps name, `stride` bytes apart from `base`.
void weighted_line(const std::uint8_t* base, std::size_t stride, const int* index, int index_offset, const std::int16_t* weights,
    std::uint8_t* out, std::size_t length)
{
    const std::uint8_t* in[TAPS];
    std::int16_t weight[TAPS];
    for (int k = 0; k < TAPS; ++k) {
        in[k] = base + stride * static_cast<std::size_t>(index[k] - index_offset);
        weight[k] = weights[k];
    }
    weighted_rows(in, weight, out, length);
}

// The taps across of a part `outputs` wide from `first_output`, of `length` input pixels at `scale`.
// A page drawn in bands asks for the same columns of the same card sides at every band, and each
// call computed them anew: two sines a tap, about a tenth of the page's drawing. The last few
// computed are kept for every thread, each held by whoever still reads it: a later call that drops
// one from the list never pulls it from under a part being drawn, and no thread-local object with a
// destructor is needed (the MinGW runtime has crashed tearing those down at a thread's end).
std::shared_ptr<const LanczosTaps> taps_across(int length, double scale, int first_output, int outputs)
{
    struct Kept {
        int length = 0, first_output = 0, outputs = 0;
        double scale = 0;
        std::shared_ptr<const LanczosTaps> taps;
    };
    constexpr std::size_t KEPT = 8; // the card sizes of a sheet, front and back, with room to spare
    static std::mutex guard;
    static std::vector<Kept> kept;
    auto matches = [&](const Kept& entry) {
        return entry.length == length && entry.scale == scale && entry.first_output == first_output && entry.outputs == outputs;
    };
    {
        std::lock_guard lock(guard);
        for (const Kept& entry : kept)
            if (matches(entry))
                return entry.taps;
    }
    auto taps = std::make_shared<const LanczosTaps>(lanczos_taps(length, scale, first_output, outputs));
    std::lock_guard lock(guard);
    if (kept.size() == KEPT)
        kept.erase(kept.begin()); // the one computed longest ago
    kept.push_back({ length, first_output, outputs, scale, taps });
    return taps;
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
    int in_w = source.width(), out_w = part.width(), out_h = part.height();
    const std::shared_ptr<const LanczosTaps> held_across = taps_across(in_w, static_cast<double>(in_w) / size.width, part.left, out_w);
    const LanczosTaps& across = *held_across;
    const LanczosTaps down = lanczos_taps(source.height(), static_cast<double>(source.height()) / size.height, part.top, out_h);
    std::size_t line = static_cast<std::size_t>(out_w) * channels;

    // Each thread takes its own output rows in chunks: across, only the source rows a chunk's taps
    // read, into a buffer that stays in the cache; then down, straight into the target. The few rows
    // two chunks share are taken across twice, which costs less than a whole wide copy of the part
    // going through memory.
    parallel_rows(out_h, line * out_h, [&](int first_row, int last_row) {
        constexpr int CHUNK = 256; // output rows
        constexpr int BLOCK = 64;  // source rows turned on their side at a time
        auto turned = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(in_w) * channels * BLOCK);
        auto turned_out = std::make_unique_for_overwrite<std::uint8_t[]>(line * BLOCK);
        std::unique_ptr<std::uint8_t[]> wide;
        std::size_t wide_rows = 0;
        for (int y0 = first_row; y0 < last_row; y0 += CHUNK) {
            int y1 = std::min(last_row, y0 + CHUNK);
            const int* first_index = &down.index[static_cast<std::size_t>(y0) * TAPS];
            const int* last_index = &down.index[static_cast<std::size_t>(y1) * TAPS];
            auto [lowest, highest] = std::minmax_element(first_index, last_index);
            int first_source_row = *lowest, source_rows = *highest - *lowest + 1;
            if (static_cast<std::size_t>(source_rows) > wide_rows) {
                wide_rows = static_cast<std::size_t>(source_rows);
                wide = std::make_unique_for_overwrite<std::uint8_t[]>(line * wide_rows);
            }

            // Across, kept at 8 bits as the page is. A block of rows is turned on its side, so that
            // each output column is a weighted sum of seven whole source columns, summed like the
            // rows down, and turned back. The taps' indices already repeat the edges.
            for (int y = 0; y < source_rows; y += BLOCK) {
                int rows = std::min(BLOCK, source_rows - y);
                std::size_t column = static_cast<std::size_t>(rows) * channels; // one turned column's bytes
                turn_block(channels, source.row(first_source_row + y), source.stride(), rows, in_w, turned.get(), column);
                for (int x = 0; x < out_w; ++x) {
                    std::size_t tap = static_cast<std::size_t>(x) * TAPS;
                    weighted_line(turned.get(), column, &across.index[tap], 0, &across.weights[tap], turned_out.get() + column * x, column);
                }
                turn_block(channels, turned_out.get(), column, out_w, rows, wide.get() + line * y, line);
            }

            for (int y = y0; y < y1; ++y) {
                std::size_t tap = static_cast<std::size_t>(y) * TAPS;
                weighted_line(wide.get(), line, &down.index[tap], first_source_row, &down.weights[tap], target.pixel(left, top + y), line);
            }
        }
    });
}

} // namespace imaging::detail
