#include "imaging/enhance.hpp"

#include "imaging/blur_finish.hpp"
#include "imaging/parallel.hpp"
#include "imaging/pixel_maps.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>

namespace imaging {

namespace {

std::uint8_t clip_round(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 255.0)
        return 255;
    return static_cast<std::uint8_t>(value + 0.5);
}

int colour_channels(const Image& image) { return image.mode() == Mode::L ? 1 : 3; }

// round(d × factor) for every difference d of two levels, so that base + factor × (v − base), rounded
// half up and clipped, is one table look-up per value.
class Steps {
public:
    explicit Steps(double factor)
    {
        for (int d = -255; d <= 255; ++d)
            m_steps[d + 255] = static_cast<int>(std::floor(d * factor + 0.5));
    }
    std::uint8_t apply(int base, int value) const { return static_cast<std::uint8_t>(std::clamp(base + m_steps[value - base + 255], 0, 255)); }
    int step(int difference) const { return m_steps[difference + 255]; }

private:
    std::array<int, 511> m_steps {};
};

// base + round(factor × (value − base)), clipped, for every pair of levels: one look-up per value in
// the loops that blend with a per-pixel base (colour, sharpness), where the steps table also needs an
// add and a clamp. 64 KiB, which stays in the cache of the core that reads it.
class BlendTable {
public:
    BlendTable() = default;
    explicit BlendTable(const Steps& steps)
        : m_table(256 * 256)
    {
        for (int base = 0; base < 256; ++base)
            for (int value = 0; value < 256; ++value)
                m_table[static_cast<std::size_t>(base) * 256 + value] = steps.apply(base, value);
    }
    bool empty() const { return m_table.empty(); }
    // The 256 results for this base, indexed by value.
    const std::uint8_t* row(int base) const { return m_table.data() + static_cast<std::size_t>(base) * 256; }

private:
    std::vector<std::uint8_t> m_table;
};

// Maps every colour channel of the image through one 256-entry table; alpha is copied.
Image map_colours(const Image& image, const std::array<std::uint8_t, 256>& table)
{
    Image out = image.copy();
    int channels = out.channels(), colours = colour_channels(out);
    detail::parallel_rows(out.height(), out.byte_size(), [&](int first, int last) {
        std::uint8_t* p = out.row(first);
        std::size_t end = out.stride() * static_cast<std::size_t>(last - first);
        for (std::size_t i = 0; i < end; i += channels)
            for (int c = 0; c < colours; ++c)
                p[i + c] = table[p[i + c]];
    });
    return out;
}

} // namespace

util::Result<std::vector<std::uint8_t>> autocontrast_table(const Image& image, double cutoff_percent)
{
    if (image.mode() == Mode::RGBA)
        return util::Result<std::vector<std::uint8_t>>::failure("Auto-contrast is defined for grey and RGB images only.");
    int channels = image.channels();
    long long pixels = static_cast<long long>(image.width()) * image.height();
    long long cut = static_cast<long long>(std::floor(pixels * std::max(0.0, cutoff_percent) / 100.0));
    // Counted in four interleaved copies and summed: neighbouring pixels often share a level, and
    // one counter incremented back to back stalls on its own previous store. Rows are counted on
    // the worker threads, each share into counters of its own.
    std::array<std::array<long long, 256>, 3> histograms {};
    std::mutex adding;
    detail::parallel_rows(image.height(), image.byte_size(), [&](int first, int last) {
        std::array<std::array<std::uint32_t, 256>, 12> counts {};
        const std::uint8_t* p = image.row(first);
        const std::size_t size = image.stride() * static_cast<std::size_t>(last - first);
        const std::size_t step = static_cast<std::size_t>(channels) * 4;
        std::size_t i = 0;
        for (; i + step <= size; i += step)
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < channels; ++c)
                    ++counts[static_cast<std::size_t>(k * 3 + c)][p[i + static_cast<std::size_t>(k * channels + c)]];
        for (; i < size; i += channels)
            for (int c = 0; c < channels; ++c)
                ++counts[static_cast<std::size_t>(c)][p[i + c]];
        std::lock_guard lock(adding);
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < channels; ++c)
                for (int v = 0; v < 256; ++v)
                    histograms[c][v] += counts[static_cast<std::size_t>(k * 3 + c)][v];
    });

    std::vector<std::uint8_t> table(static_cast<std::size_t>(256 * channels));
    for (int c = 0; c < channels; ++c) {
        auto& histogram = histograms[c];
        // Set `cut` pixels aside at each end: empty the outermost levels in turn, and take what is
        // left of the count from the level where it runs out.
        long long remaining = cut;
        for (int lo = 0; lo < 256 && remaining > 0; ++lo) {
            long long taken = std::min(remaining, histogram[lo]);
            histogram[lo] -= taken;
            remaining -= taken;
        }
        remaining = cut;
        for (int hi = 255; hi >= 0 && remaining > 0; --hi) {
            long long taken = std::min(remaining, histogram[hi]);
            histogram[hi] -= taken;
            remaining -= taken;
        }
        int lo = 0, hi = 255;
        while (lo < 256 && histogram[lo] == 0)
            ++lo;
        while (hi >= 0 && histogram[hi] == 0)
            --hi;
        for (int v = 0; v < 256; ++v) {
            int mapped = v;
            if (hi > lo)
                mapped = v <= lo ? 0 : v >= hi ? 255 : (v - lo) * 255 / (hi - lo);
            table[c * 256 + v] = static_cast<std::uint8_t>(mapped);
        }
    }
    return table;
}

util::Result<Image> autocontrast(const Image& image, double cutoff_percent)
{
    auto table = autocontrast_table(image, cutoff_percent);
    if (!table)
        return table.error();
    return apply_lut(image, *table);
}

std::array<std::uint8_t, 256> contrast_table(double mean_grey, double factor)
{
    double mean = std::floor(mean_grey + 0.5);
    std::array<std::uint8_t, 256> table;
    for (int v = 0; v < 256; ++v)
        table[v] = factor == 1.0 ? static_cast<std::uint8_t>(v) : clip_round(mean + factor * (v - mean));
    return table;
}

Image enhance_contrast(const Image& image, double factor)
{
    if (factor == 1.0)
        return image.copy();
    return map_colours(image, contrast_table(mean_grey(image), factor));
}

Image enhance_brightness(const Image& image, double factor)
{
    if (factor == 1.0)
        return image.copy();
    std::array<std::uint8_t, 256> table;
    for (int v = 0; v < 256; ++v)
        table[v] = clip_round(factor * v);
    return map_colours(image, table);
}

Image enhance_color(const Image& image, double factor)
{
    if (factor == 1.0 || image.mode() == Mode::L)
        return image.copy();
    Steps steps(factor);
    Image out = image.copy();
    int channels = out.channels();
    detail::parallel_rows(out.height(), out.byte_size(), [&](int first, int last) {
        std::uint8_t* p = out.row(first);
        std::size_t end = out.stride() * static_cast<std::size_t>(last - first);
        for (std::size_t i = 0; i < end; i += channels) {
            int grey = grey_level(p[i], p[i + 1], p[i + 2]);
            for (int c = 0; c < 3; ++c)
                p[i + c] = steps.apply(grey, p[i + c]);
        }
    });
    return out;
}

namespace {

// The per-level maps of brightness then contrast (`levels`) and the colour blend (`saturate`) of
// enhance_tone, with what they need of the whole image read once.
struct Tone {
    std::array<std::uint8_t, 256> levels;
    BlendTable saturate; // by (grey level, value); empty when the colour factor is 1

    // One RGB row of `width` pixels through the maps.
    void apply(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, int width) const
    {
        const std::size_t end = static_cast<std::size_t>(width) * 3;
        if (saturate.empty()) {
            for (std::size_t i = 0; i < end; ++i)
                out[i] = levels[in[i]];
            return;
        }
        for (std::size_t i = 0; i < end; i += 3) {
            const std::uint8_t r = levels[in[i]], g = levels[in[i + 1]], b = levels[in[i + 2]];
            const std::uint8_t* blend = saturate.row(grey_level(r, g, b));
            out[i] = blend[r];
            out[i + 1] = blend[g];
            out[i + 2] = blend[b];
        }
    }
};

// The maps for an RGB image: contrast needs the mean grey of the brightened image, read without
// making it, its rows summed on several threads (the sums are whole numbers: the order is free).
Tone plan_tone(const Image& image, double brightness, double contrast, double color)
{
    std::array<std::uint8_t, 256> bright;
    for (int v = 0; v < 256; ++v)
        bright[v] = brightness == 1.0 ? static_cast<std::uint8_t>(v) : clip_round(brightness * v);
    std::atomic<unsigned long long> total { 0 };
    detail::parallel_rows(image.height(), image.byte_size(), [&](int first, int last) {
        unsigned long long sum = 0;
        for (int y = first; y < last; ++y) {
            const std::uint8_t* p = image.row(y);
            for (int x = 0; x < image.width(); ++x, p += 3)
                sum += grey_level(bright[p[0]], bright[p[1]], bright[p[2]]);
        }
        total += sum;
    });
    const double mean = static_cast<double>(total.load()) / (static_cast<double>(image.width()) * image.height());
    const std::array<std::uint8_t, 256> contrasted = contrast_table(mean, contrast);
    Tone tone { {}, color == 1.0 ? BlendTable() : BlendTable(Steps(color)) };
    for (int v = 0; v < 256; ++v)
        tone.levels[v] = contrasted[bright[v]];
    return tone;
}

} // namespace

Image enhance_tone(const Image& image, double brightness, double contrast, double color)
{
    if (image.mode() != Mode::RGB || image.empty())
        return enhance_color(enhance_contrast(enhance_brightness(image, brightness), contrast), color);
    const Tone tone = plan_tone(image, brightness, contrast, color);
    Image out = Image::for_overwrite(image.width(), image.height(), Mode::RGB);
    detail::parallel_rows(out.height(), out.byte_size(), [&](int first, int last) {
        for (int y = first; y < last; ++y)
            tone.apply(image.row(y), out.row(y), image.width());
    });
    return out;
}

namespace {

// One row of the sharpness blend for images of CHANNELS values per pixel (alpha, the fourth, stays).
// The 3 × 3 kernel is the 3 × 3 box plus four more of the centre: the column sums of three are made
// once and shared by the three pixels that read them, instead of nine loads per value; they are kept
// for a stretch of the row at a time on the stack, so that no thread has to allocate. Without alpha
// every value of the stretch is blended, so the smoothed levels are worked out for the whole stretch
// first, in a loop the compiler vectorises, and looked up in the blend table after.
template <int CHANNELS>
void sharpen_row(const std::uint8_t* above, const std::uint8_t* middle, const std::uint8_t* below, std::uint8_t* out, std::size_t values,
    const BlendTable& blend)
{
    constexpr std::size_t STRETCH = 3072 - 3072 % CHANNELS;
    std::array<std::uint16_t, STRETCH + 2 * CHANNELS> columns;
    std::array<std::uint16_t, STRETCH> entries; // smoothed level × 256 + value: the blend table's index
    const std::uint8_t* table = blend.row(0);
    const std::size_t end = values - CHANNELS;
    for (std::size_t start = CHANNELS; start < end; start += STRETCH) {
        const std::size_t stop = std::min(end, start + STRETCH);
        // sums[j] is the column sum at value start − CHANNELS + j.
        std::uint16_t* __restrict sums = columns.data();
        const std::size_t from = start - CHANNELS, count = stop + CHANNELS - from;
        for (std::size_t j = 0; j < count; ++j)
            sums[j] = static_cast<std::uint16_t>(above[from + j] + middle[from + j] + below[from + j]);
        if constexpr (CHANNELS == 4) {
            for (std::size_t i = start; i < stop; i += CHANNELS)
                for (int c = 0; c < 3; ++c) {
                    const std::size_t k = i + c, j = k - from;
                    const int sum = sums[j - CHANNELS] + sums[j] + sums[j + CHANNELS] + 4 * middle[k];
                    out[k] = blend.row((sum + 6) / 13)[middle[k]];
                }
        } else {
            std::uint16_t* __restrict index = entries.data();
            const std::uint8_t* __restrict centre = middle + start;
            const std::size_t length = stop - start;
            // The sum is at most 13 × 255 + 6, so every step fits 16 bits.
            for (std::size_t k = 0; k < length; ++k) {
                const std::uint16_t sum = static_cast<std::uint16_t>(sums[k] + sums[k + CHANNELS] + sums[k + 2 * CHANNELS] + 4 * centre[k] + 6);
                index[k] = static_cast<std::uint16_t>((sum / 13) << 8 | centre[k]);
            }
            std::uint8_t* __restrict target = out + start;
            for (std::size_t k = 0; k < length; ++k)
                target[k] = table[index[k]];
        }
    }
}

} // namespace

Image enhance_sharpness(const Image& image, double factor)
{
    if (factor == 1.0)
        return image.copy();
    Image out = image.copy();
    const int w = image.width(), h = image.height();
    if (w < 3 || h < 3)
        return out; // all edge: nothing inside to smooth
    const BlendTable steps { Steps(factor) };
    const int channels = image.channels();
    const std::size_t values = static_cast<std::size_t>(w) * channels;
    detail::parallel_rows(h - 2, image.byte_size(), [&](int first, int last) {
        for (int y = first + 1; y <= last; ++y) {
            const std::uint8_t *above = image.row(y - 1), *middle = image.row(y), *below = image.row(y + 1);
            std::uint8_t* q = out.row(y);
            if (channels == 3)
                sharpen_row<3>(above, middle, below, q, values, steps);
            else if (channels == 4)
                sharpen_row<4>(above, middle, below, q, values, steps);
            else
                sharpen_row<1>(above, middle, below, q, values, steps);
        }
    });
    return out;
}

Image enhance_sharpness(Image&& image, double factor)
{
    const int w = image.width(), h = image.height();
    if (factor == 1.0 || w < 3 || h < 3)
        return std::move(image);
    // Below the size that is shared among threads, blending in place spares a second image: its fresh
    // pages cost the kernel as much as the blend itself on a redraw. Two rows keep the originals the
    // next row reads.
    if (image.byte_size() >= detail::PARALLEL_BYTES)
        return enhance_sharpness(static_cast<const Image&>(image), factor);
    const BlendTable steps { Steps(factor) };
    const int channels = image.channels();
    const std::size_t values = static_cast<std::size_t>(w) * channels;
    std::vector<std::uint8_t> above(image.row(0), image.row(0) + values), middle(values);
    for (int y = 1; y < h - 1; ++y) {
        std::copy(image.row(y), image.row(y) + values, middle.begin());
        if (channels == 3)
            sharpen_row<3>(above.data(), middle.data(), image.row(y + 1), image.row(y), values, steps);
        else if (channels == 4)
            sharpen_row<4>(above.data(), middle.data(), image.row(y + 1), image.row(y), values, steps);
        else
            sharpen_row<1>(above.data(), middle.data(), image.row(y + 1), image.row(y), values, steps);
        std::swap(above, middle);
    }
    return std::move(image);
}

Image enhance_factors(const Image& image, double brightness, double contrast, double color, double sharpness)
{
    const int w = image.width(), h = image.height();
    if (image.mode() != Mode::RGB || sharpness == 1.0 || w < 3 || h < 3)
        return enhance_sharpness(enhance_tone(image, brightness, contrast, color), sharpness);
    const Tone tone = plan_tone(image, brightness, contrast, color);
    const BlendTable steps { Steps(sharpness) };
    const std::size_t values = static_cast<std::size_t>(w) * 3;
    Image out = Image::for_overwrite(w, h, Mode::RGB); // every row is written below
    detail::parallel_rows(h, image.byte_size(), [&](int first, int last) {
        // The toned rows y − 1, y and y + 1 in turn; the first and last rows and the outermost
        // columns keep their toned values, as enhance_sharpness leaves them.
        std::vector<std::uint8_t> rows(values * 3);
        std::uint8_t* above = rows.data();
        std::uint8_t* middle = above + values;
        std::uint8_t* below = middle + values;
        if (first > 0)
            tone.apply(image.row(first - 1), above, w);
        tone.apply(image.row(first), middle, w);
        for (int y = first; y < last; ++y) {
            std::uint8_t* target = out.row(y);
            if (y + 1 < h)
                tone.apply(image.row(y + 1), below, w);
            std::copy(middle, middle + values, target);
            if (y > 0 && y + 1 < h)
                sharpen_row<3>(above, middle, below, target, values, steps);
            std::swap(above, middle);
            std::swap(middle, below);
        }
    });
    return out;
}

util::Result<Image> unsharp_mask(const Image& image, double radius, int percent, int threshold)
{
    // v + d × percent / 100 is blurred + d × (1 + percent / 100); below the threshold it is blurred + d.
    // One table of those offsets by d keeps the loop free of branches.
    Steps steps(1.0 + percent / 100.0);
    std::array<int, 511> offsets;
    for (int d = -255; d <= 255; ++d)
        offsets[d + 255] = std::abs(d) < threshold ? d : steps.step(d);
    return detail::finished_blur(image, radius, { .kind = detail::BlurFinish::Kind::Unsharp, .offsets = &offsets });
}

namespace {

// alpha within 0..1 in steps of 1/256, so that the blending loops vectorise; 0 and 1 still give the
// two images exactly.
unsigned blend_weight(double alpha) { return static_cast<unsigned>(std::lround(std::clamp(alpha, 0.0, 1.0) * 256)); }

} // namespace

util::Result<Image> blur_blend(const Image& image, double radius, double alpha)
{
    return detail::finished_blur(image, radius, { .kind = detail::BlurFinish::Kind::Blend, .weight = blend_weight(alpha) });
}

util::Result<Image> blend(const Image& a, const Image& b, double alpha)
{
    if (a.width() != b.width() || a.height() != b.height() || a.mode() != b.mode())
        return util::Result<Image>::failure("Images of different size or mode cannot be blended.");
    try {
        const unsigned weight = blend_weight(alpha);
        Image out = Image::for_overwrite(a.width(), a.height(), a.mode());
        detail::parallel_rows(out.height(), out.byte_size(), [&](int first, int last) {
            const std::uint8_t* __restrict from = a.row(first);
            const std::uint8_t* __restrict to = b.row(first);
            std::uint8_t* __restrict mixed = out.row(first);
            std::size_t end = out.stride() * static_cast<std::size_t>(last - first);
            for (std::size_t i = 0; i < end; ++i)
                mixed[i] = static_cast<std::uint8_t>((from[i] * (256 - weight) + to[i] * weight + 128) >> 8);
        });
        return out;
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory for the blended image.");
    }
}

} // namespace imaging
