// Gaussian blur as two fixed-point passes over the buffer, in chunks of rows spread over up to 8
// threads. vips was measured first: its integer path drifts flat areas (200 becomes 202), its float
// path costs 0.45 s on a 600-dpi page, and any vips call costs several milliseconds of set-up on a
// face photo, where the enhancer's chain must stay within 10 ms.
#include "imaging/enhance.hpp"
#include "imaging/vector_clones.hpp"
#include "util/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

namespace imaging {

namespace {

constexpr int kWeightBits = 14; // each pass's weights sum to exactly 1 << 14, so flat stays flat
constexpr int kChunkRows = 32;

std::vector<std::uint32_t> kernel_for(double sigma)
{
    int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<double> exact(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += exact[i + radius] = std::exp(-(i * i) / (2.0 * sigma * sigma));
    std::vector<std::uint32_t> weights(exact.size());
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < exact.size(); ++i)
        total += weights[i] = static_cast<std::uint32_t>(std::lround(exact[i] / sum * (1 << kWeightBits)));
    weights[radius] += (1u << kWeightBits) - total; // rounding error goes to the centre
    return weights;
}

struct Worker {
    std::vector<std::uint8_t> padded;    // one source row with `radius` pixels repeated at each end
    std::vector<std::uint32_t> sums;     // one row of accumulators
    std::vector<std::uint16_t> across;   // horizontally blurred rows of a chunk and its margins, × 256
};

// Both passes are integer multiply-adds: with AVX2 they run twice as wide as on the SSE2 baseline,
// and the result is the same bit for bit, so the function is built twice and picked at load time.
KL_AVX2_CLONES void blur_chunk(const Image& in, Image& out, const std::vector<std::uint32_t>& weights, int first, int last, Worker& work)
{
    int radius = static_cast<int>(weights.size() / 2), channels = in.channels(), height = in.height();
    std::size_t stride = in.stride();
    int top = std::max(0, first - radius), bottom = std::min(height, last + radius);
    // Horizontal pass over the rows this chunk reads.
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = in.row(y);
        std::uint8_t* pad = work.padded.data();
        for (int k = 0; k < radius; ++k) {
            std::copy(row, row + channels, pad + static_cast<std::size_t>(k) * channels);
            std::copy(row + stride - channels, row + stride, pad + (static_cast<std::size_t>(radius) + in.width() + k) * channels);
        }
        std::copy(row, row + stride, pad + static_cast<std::size_t>(radius) * channels);
        std::uint32_t* __restrict sums = work.sums.data();
        std::fill(sums, sums + stride, 0u);
        for (std::size_t k = 0; k < weights.size(); ++k) {
            const std::uint8_t* __restrict from = pad + k * channels;
            // Weights are at most 1 << 14: in 16 bits the products are widening multiplies of
            // 16 lanes at once, the same sums.
            const std::int16_t weight = static_cast<std::int16_t>(weights[k]);
            for (std::size_t i = 0; i < stride; ++i)
                sums[i] += static_cast<std::uint32_t>(weight * static_cast<std::int16_t>(from[i]));
        }
        std::uint16_t* __restrict target = work.across.data() + static_cast<std::size_t>(y - top) * stride;
        for (std::size_t i = 0; i < stride; ++i)
            target[i] = static_cast<std::uint16_t>((sums[i] + (1u << (kWeightBits - 9))) >> (kWeightBits - 8));
    }
    // Vertical pass, edges extended by repeating the first and last rows.
    for (int y = first; y < last; ++y) {
        std::uint32_t* __restrict sums = work.sums.data();
        std::fill(sums, sums + stride, 0u);
        for (int k = -radius; k <= radius; ++k) {
            int source = std::clamp(y + k, 0, height - 1);
            const std::uint16_t* __restrict from = work.across.data() + static_cast<std::size_t>(source - top) * stride;
            const std::uint16_t weight = static_cast<std::uint16_t>(weights[static_cast<std::size_t>(k + radius)]);
            for (std::size_t i = 0; i < stride; ++i)
                sums[i] += static_cast<std::uint32_t>(weight) * from[i];
        }
        std::uint8_t* __restrict target = out.row(y);
        constexpr int shift = kWeightBits + 8;
        for (std::size_t i = 0; i < stride; ++i)
            target[i] = static_cast<std::uint8_t>((sums[i] + (1u << (shift - 1))) >> shift);
    }
}

} // namespace

util::Result<Image> gaussian_blur(const Image& image, double radius)
{
    if (!(radius > 0.0) || image.empty())
        return image.copy();
    try {
        auto weights = kernel_for(radius);
        int reach = static_cast<int>(weights.size() / 2);
        Image out = Image::for_overwrite(image.width(), image.height(), image.mode()); // every row is written
        int chunks = (image.height() + kChunkRows - 1) / kChunkRows;
        int threads = image.byte_size() < (64u << 10) ? 1
                                                     : std::min(chunks, util::worker_count());
        std::vector<Worker> workers(static_cast<std::size_t>(threads));
        for (auto& work : workers) {
            work.padded.resize((static_cast<std::size_t>(image.width()) + 2 * reach) * image.channels());
            work.sums.resize(image.stride());
            work.across.resize(static_cast<std::size_t>(std::min(image.height(), kChunkRows + 2 * reach)) * image.stride());
        }
        std::atomic<int> next { 0 };
        // One share per scratch set; each takes chunks until none is left, so a share whose thread
        // starts late simply takes fewer.
        util::parallel_for(threads, [&](int share) {
            Worker& work = workers[static_cast<std::size_t>(share)];
            for (int chunk; (chunk = next.fetch_add(1)) < chunks;)
                blur_chunk(image, out, weights, chunk * kChunkRows, std::min(image.height(), (chunk + 1) * kChunkRows), work);
        });
        return out;
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory to blur the image.");
    }
}

} // namespace imaging
