// Gaussian blur as two fixed-point passes over the buffer, in chunks of rows spread over up to 8
// threads. vips was measured first: its integer path drifts flat areas (200 becomes 202), its float
// path costs 0.45 s on a 600-dpi page, and any vips call costs several milliseconds of set-up on a
// face photo, where the enhancer's chain must stay within 10 ms.
#include "imaging/blur_finish.hpp"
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

// The weights of offsets −radius..radius. They are symmetric, the centre included (its rounding
// correction is its own), so each pass adds the two values at ±k before it multiplies: half the
// multiplies, the same sums.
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
    std::vector<std::uint8_t> blurred;   // one blurred row, for a finish that looks values up
};

// Both passes are integer multiply-adds: with AVX2 they run twice as wide as on the SSE2 baseline,
// and the result is the same bit for bit, so the function is built twice and picked at load time.
KL_AVX2_CLONES void blur_chunk(const Image& in, Image& out, const std::vector<std::uint32_t>& weights, const detail::BlurFinish& finish, int first,
    int last, Worker& work)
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
        {
            const std::uint8_t* __restrict centre = pad + static_cast<std::size_t>(radius) * channels;
            const std::int16_t weight = static_cast<std::int16_t>(weights[static_cast<std::size_t>(radius)]);
            for (std::size_t i = 0; i < stride; ++i)
                sums[i] = static_cast<std::uint32_t>(weight * static_cast<std::int16_t>(centre[i]));
        }
        for (int k = 0; k < radius; ++k) {
            const std::uint8_t* __restrict left = pad + static_cast<std::size_t>(k) * channels;
            const std::uint8_t* __restrict right = pad + static_cast<std::size_t>(2 * radius - k) * channels;
            // Weights are at most 1 << 14 and a pair of values at most 510: in 16 bits the products
            // are widening multiplies of 16 lanes at once, the same sums.
            const std::int16_t weight = static_cast<std::int16_t>(weights[static_cast<std::size_t>(k)]);
            for (std::size_t i = 0; i < stride; ++i)
                sums[i] += static_cast<std::uint32_t>(weight * static_cast<std::int16_t>(left[i] + right[i]));
        }
        std::uint16_t* __restrict target = work.across.data() + static_cast<std::size_t>(y - top) * stride;
        for (std::size_t i = 0; i < stride; ++i)
            target[i] = static_cast<std::uint16_t>((sums[i] + (1u << (kWeightBits - 9))) >> (kWeightBits - 8));
    }
    // Vertical pass, edges extended by repeating the first and last rows.
    auto across_row = [&](int source) { return work.across.data() + static_cast<std::size_t>(std::clamp(source, 0, height - 1) - top) * stride; };
    for (int y = first; y < last; ++y) {
        std::uint32_t* __restrict sums = work.sums.data();
        {
            const std::uint16_t* __restrict centre = across_row(y);
            const std::uint32_t weight = weights[static_cast<std::size_t>(radius)];
            for (std::size_t i = 0; i < stride; ++i)
                sums[i] = weight * centre[i];
        }
        for (int k = 0; k < radius; ++k) {
            const std::uint16_t* __restrict above = across_row(y - radius + k);
            const std::uint16_t* __restrict below = across_row(y + radius - k);
            // A pair is at most 2 × 65280 and a weight at most 1 << 14: the sum stays below 2^32.
            const std::uint32_t weight = weights[static_cast<std::size_t>(k)];
            for (std::size_t i = 0; i < stride; ++i)
                sums[i] += weight * (static_cast<std::uint32_t>(above[i]) + below[i]);
        }
        constexpr int shift = kWeightBits + 8;
        constexpr std::uint32_t half = 1u << (shift - 1);
        const std::uint8_t* __restrict original = in.row(y);
        std::uint8_t* __restrict target = out.row(y);
        switch (finish.kind) {
        case detail::BlurFinish::Kind::Blurred:
            for (std::size_t i = 0; i < stride; ++i)
                target[i] = static_cast<std::uint8_t>((sums[i] + half) >> shift);
            break;
        case detail::BlurFinish::Kind::Blend: {
            const std::uint32_t weight = finish.weight, keep = 256 - finish.weight;
            for (std::size_t i = 0; i < stride; ++i)
                target[i] = static_cast<std::uint8_t>((original[i] * keep + ((sums[i] + half) >> shift) * weight + 128) >> 8);
            break;
        }
        case detail::BlurFinish::Kind::Unsharp: {
            // The blurred row first, in a loop that vectorises; the look-ups after it.
            std::uint8_t* __restrict blurred = work.blurred.data();
            for (std::size_t i = 0; i < stride; ++i)
                blurred[i] = static_cast<std::uint8_t>((sums[i] + half) >> shift);
            const int* offsets = finish.offsets->data();
            if (channels != 4) {
                for (std::size_t i = 0; i < stride; ++i)
                    target[i] = static_cast<std::uint8_t>(std::clamp(blurred[i] + offsets[original[i] - blurred[i] + 255], 0, 255));
                break;
            }
            for (std::size_t i = 0; i < stride; i += 4) {
                for (std::size_t c = 0; c < 3; ++c)
                    target[i + c] = static_cast<std::uint8_t>(std::clamp(blurred[i + c] + offsets[original[i + c] - blurred[i + c] + 255], 0, 255));
                target[i + 3] = original[i + 3];
            }
            break;
        }
        }
    }
}

} // namespace

namespace detail {

util::Result<Image> finished_blur(const Image& image, double radius, const BlurFinish& finish)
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
            if (finish.kind == BlurFinish::Kind::Unsharp)
                work.blurred.resize(image.stride());
        }
        std::atomic<int> next { 0 };
        // One share per scratch set; each takes chunks until none is left, so a share whose thread
        // starts late simply takes fewer.
        util::parallel_for(threads, [&](int share) {
            Worker& work = workers[static_cast<std::size_t>(share)];
            for (int chunk; (chunk = next.fetch_add(1)) < chunks;)
                blur_chunk(image, out, weights, finish, chunk * kChunkRows, std::min(image.height(), (chunk + 1) * kChunkRows), work);
        });
        return out;
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory to blur the image.");
    }
}

} // namespace detail

util::Result<Image> gaussian_blur(const Image& image, double radius) { return detail::finished_blur(image, radius, {}); }

} // namespace imaging
