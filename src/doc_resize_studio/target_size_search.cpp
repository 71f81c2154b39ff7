#include "doc_resize_studio/target_size_search.hpp"

#include "platform/files.hpp"
#include "util/path_text.hpp"
#include "util/worker_pool.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace doc_resize {
namespace {

// zlib's strongest level: the "optimised" PNG.
constexpr int PNG_COMPRESSION = 9;
// An image of more than PROBE_FROM pixels is measured first as a copy of about PROBE_PIXELS (see the
// header), reduced at least PROBE_REDUCTION times each way, where our own reduction serves it fast.
// Measured on a 12-megapixel page: the copy and its PNG cost a twentieth of the page's own PNG.
constexpr double PROBE_FROM = 2'000'000;
constexpr double PROBE_PIXELS = 250'000;
constexpr double PROBE_REDUCTION = 4;
// The first estimate of a fitting size aims this far under the target, so that it fits more often
// than not and the search closes in from below and above at once.
constexpr double FIRST_AIM = 0.95;
// A shrink that fits within this part of the smaller side of the size above it that missed is as
// good as the best: the search stops there.
constexpr double SIDE_PRECISION = 0.025;
// While nothing fits yet, each estimate shrinks the smaller side by at least this part, so a series of
// near misses still reaches the least size in a few steps.
constexpr double LEAST_STEP = 0.05;
// Bytes grow with the pixel count, but a reduced image packs more detail into each pixel: measured, a
// photo's bytes grow with about the 1.7th power of the side and a page of text with the 1.2th. A pair
// of measurements gives the image's own exponent, held within these bounds.
constexpr double DEFAULT_EXPONENT = 1.5;
constexpr double LEAST_EXPONENT = 0.5;
constexpr double GREATEST_EXPONENT = 4.0;
// A JPEG of a photo takes about 2 to 4 bits a pixel at the highest quality: under this many bytes a
// pixel the highest quality very likely misses, and the lowest is measured beside it at once instead
// of after it. Above it the highest is measured alone, as it often fits.
constexpr double BOTH_ENDS_BELOW_BYTES_A_PIXEL = 0.5;
// Between a quality that fits and one that misses, the estimate of the quality that meets the target
// is trusted this many rounds; after that each round takes the middle of what is left, so that a
// photo that defies the estimate still ends in a few rounds.
constexpr int ESTIMATED_ROUNDS = 2;
// A guard against an encoder whose sizes do not fall with the pixels; each step narrows a range, so it
// ends well before this in practice.
constexpr int MOST_TRIES = 48;

int smaller_side(imaging::Size size) { return std::min(size.width, size.height); }

// The exponent of bytes against the smaller side between two measurements.
double exponent_between(int side_a, std::size_t bytes_a, int side_b, std::size_t bytes_b)
{
    if (side_a == side_b || bytes_a == 0 || bytes_b == 0)
        return DEFAULT_EXPONENT;
    const double k = std::log(static_cast<double>(bytes_a) / bytes_b) / std::log(static_cast<double>(side_a) / side_b);
    return std::isfinite(k) ? std::clamp(k, LEAST_EXPONENT, GREATEST_EXPONENT) : DEFAULT_EXPONENT;
}

// libjpeg's scaling of its standard tables by quality, in per cent (jpeg_quality_scaling), and back.
// A JPEG's bytes fall close to a straight line in the logarithm of this scale, far closer than in the
// quality itself: measured on a 413 × 531 photo between 42 and 92, the estimate lands one above the
// highest quality that fits, where the quality's own line lands seven below.
double table_scale(double quality)
{
    quality = std::clamp(quality, 1.0, 99.0);
    return quality < 50 ? 5000 / quality : 200 - 2 * quality;
}

double quality_of_scale(double scale) { return scale > 100 ? 5000 / scale : (200 - scale) / 2; }

// A value strictly inside (low, high), at least a quarter of the way in from either end, so that each
// measurement narrows the range by a quarter or more whatever the estimate said.
int inside(double estimate, int low, int high)
{
    const int margin = std::max(1, (high - low) / 4);
    const int lo = low + margin, hi = high - margin;
    if (lo > hi)
        return low + (high - low) / 2;
    return std::clamp(static_cast<int>(std::lround(estimate)), lo, hi);
}

class Search {
public:
    Search(const imaging::Image& image, TargetFormat format, std::int64_t target, int dpi, const TargetSearchSteps& steps)
        : m_image(image)
        , m_format(format)
        , m_target(target)
        , m_dpi(dpi)
        , m_full { image.width(), image.height() }
        , m_floor_side(smaller_side(least_size(m_full, steps)))
    {
    }

    util::Result<TargetSearchResult> run(int highest_quality, int lowest_quality)
    {
        const bool jpeg = m_format == TargetFormat::Jpeg;
        m_high = jpeg ? highest_quality : 0;
        m_low = jpeg ? std::min(lowest_quality, highest_quality) : 0;
        const int full_side = smaller_side(m_full);
        const double pixels = static_cast<double>(m_full.width) * m_full.height;
        if (pixels > PROBE_FROM && m_floor_side < full_side) {
            const double scale = std::min(1 / PROBE_REDUCTION, std::sqrt(PROBE_PIXELS / pixels));
            const int side = std::max(m_floor_side, static_cast<int>(full_side * scale));
            util::Result<Measured> probe = measure(side, m_low);
            if (!probe)
                return probe.error();
            if (!probe->fits)
                return shrink(std::move(*probe), std::nullopt);
            return grow(std::move(*probe));
        }
        return at_full_size(std::nullopt);
    }

private:
    struct Measured {
        imaging::Size size;
        int quality = 0;
        std::vector<std::uint8_t> encoded;
        bool fits = false;
    };

    imaging::Size size_at(int side) const { return proportional_size(m_full, side); }

    // The candidate of `side` at `quality`, encoded, not yet counted among the tries.
    util::Result<Measured> encode(int side, int quality) const
    {
        const imaging::Size size = size_at(side);
        std::optional<imaging::Image> resized;
        if (!(size == m_full)) {
            // Always from the image itself: a candidate made from another would measure that one's
            // resampling too, and sizes would stop falling with the pixels.
            util::Result<imaging::Image> made = resampled(m_image, size);
            if (!made)
                return made.error();
            resized = std::move(made).value();
        }
        const imaging::Image& candidate = resized ? *resized : m_image;
        util::Result<std::vector<std::uint8_t>> bytes = m_format == TargetFormat::Jpeg
            ? imaging::encode_jpeg(candidate, target_jpeg_options(quality, m_dpi))
            : imaging::encode_png(candidate, target_png_options(m_dpi));
        if (!bytes)
            return bytes.error();
        const bool fits = static_cast<std::int64_t>(bytes->size()) <= m_target;
        return Measured { size, quality, std::move(bytes).value(), fits };
    }

    void count(const Measured& measured) { m_tries.push_back({ measured.size, measured.quality, measured.encoded.size() }); }

    util::Result<Measured> measure(int side, int quality)
    {
        util::Result<Measured> measured = encode(side, quality);
        if (measured)
            count(*measured);
        return measured;
    }

    // The candidates of `side` at each of `qualities`, encoded at once on the worker threads (an
    // optimised JPEG is one stream, one thread's work), counted in the order asked.
    util::Result<std::vector<Measured>> measure_each(int side, const std::vector<int>& qualities)
    {
        std::vector<std::optional<util::Result<Measured>>> encoded(qualities.size());
        util::parallel_for(static_cast<int>(qualities.size()), [&](int index) {
            const std::size_t at = static_cast<std::size_t>(index);
            encoded[at] = encode(side, qualities[at]);
        });
        std::vector<Measured> measured;
        for (std::optional<util::Result<Measured>>& each : encoded) {
            if (!*each)
                return each->error();
            count(**each);
            measured.push_back(std::move(**each));
        }
        return measured;
    }

    TargetSearchResult finish(Measured chosen)
    {
        TargetSearchResult result;
        result.size = chosen.size;
        result.quality = chosen.quality;
        result.met = chosen.fits;
        result.encoded = std::move(chosen.encoded);
        result.tries = std::move(m_tries);
        return result;
    }

    // At full size: `fit` at a quality that fits, `miss` at a higher one that does not. Closes in on
    // the highest quality that fits: each round measures two neighbouring qualities at the estimate
    // at once (on two threads), so that an estimate within one of the answer ends the search in
    // that round.
    util::Result<TargetSearchResult> lower_quality(Measured fit, Measured miss)
    {
        const int side = smaller_side(m_full);
        for (int round = 0; miss.quality - fit.quality > 1 && m_tries.size() < MOST_TRIES; ++round) {
            double estimate = (fit.quality + miss.quality) / 2.0;
            if (round < ESTIMATED_ROUNDS) {
                const double log_fit = std::log(static_cast<double>(fit.encoded.size()));
                const double log_miss = std::log(static_cast<double>(miss.encoded.size()));
                const double along = log_miss > log_fit ? (std::log(static_cast<double>(m_target)) - log_fit) / (log_miss - log_fit) : 0.5;
                const double scale_fit = std::log(table_scale(fit.quality)), scale_miss = std::log(table_scale(miss.quality));
                estimate = quality_of_scale(std::exp(scale_fit + std::clamp(along, 0.0, 1.0) * (scale_miss - scale_fit)));
            }
            // The estimate errs high: bytes lie above the straight line between a low and a high
            // quality, so the pair is the estimate's whole number and the one below it.
            const int upper = std::clamp(static_cast<int>(std::floor(estimate)), fit.quality + 1, miss.quality - 1);
            std::vector<int> qualities;
            if (upper - 1 > fit.quality)
                qualities.push_back(upper - 1);
            qualities.push_back(upper);
            util::Result<std::vector<Measured>> tried = measure_each(side, qualities);
            if (!tried)
                return tried.error();
            for (Measured& candidate : *tried)
                if (candidate.fits && candidate.quality > fit.quality)
                    fit = std::move(candidate);
            for (Measured& candidate : *tried)
                if (!candidate.fits && candidate.quality > fit.quality && candidate.quality < miss.quality)
                    miss = std::move(candidate);
        }
        return finish(std::move(fit));
    }

    // The full size: at the highest quality, then (a JPEG) at the lowest; when that fits, the quality
    // in between is searched, when it misses, the size below it. `fit` is a smaller size that fitted
    // at the lowest quality, if one was measured.
    util::Result<TargetSearchResult> at_full_size(std::optional<Measured> fit)
    {
        const int full_side = smaller_side(m_full);
        const double pixels = static_cast<double>(m_full.width) * m_full.height;
        if (m_low < m_high && static_cast<double>(m_target) < BOTH_ENDS_BELOW_BYTES_A_PIXEL * pixels) {
            util::Result<std::vector<Measured>> ends = measure_each(full_side, { m_high, m_low });
            if (!ends)
                return ends.error();
            Measured& first = (*ends)[0];
            Measured& lowest = (*ends)[1];
            if (first.fits)
                return finish(std::move(first));
            if (!lowest.fits)
                return shrink(std::move(lowest), std::move(fit));
            return lower_quality(std::move(lowest), std::move(first));
        }
        util::Result<Measured> first = measure(full_side, m_high);
        if (!first)
            return first.error();
        if (first->fits)
            return finish(std::move(*first));
        if (m_low == m_high)
            return shrink(std::move(*first), std::move(fit));
        util::Result<Measured> lowest = measure(full_side, m_low);
        if (!lowest)
            return lowest.error();
        if (!lowest->fits)
            return shrink(std::move(*lowest), std::move(fit));
        return lower_quality(std::move(*lowest), std::move(*first));
    }

    // At the lowest quality, `fit` a smaller size that fits, nothing above it measured yet. Estimates
    // upwards until a size misses (then shrink() closes in, and the full size is never encoded) or the
    // estimate reaches the full size.
    util::Result<TargetSearchResult> grow(Measured fit)
    {
        const int full_side = smaller_side(m_full);
        std::optional<Measured> earlier_fit;
        for (;;) {
            const int fit_side = smaller_side(fit.size);
            const double k = earlier_fit
                ? exponent_between(fit_side, fit.encoded.size(), smaller_side(earlier_fit->size), earlier_fit->encoded.size())
                : DEFAULT_EXPONENT;
            const double estimate = fit_side * std::pow(FIRST_AIM * m_target / fit.encoded.size(), 1.0 / k);
            const int side = std::max(static_cast<int>(estimate), fit_side + std::max(1, static_cast<int>(LEAST_STEP * fit_side)));
            if (side >= full_side * (1 - SIDE_PRECISION) || m_tries.size() >= MOST_TRIES)
                return at_full_size(std::move(fit));
            util::Result<Measured> tried = measure(side, m_low);
            if (!tried)
                return tried.error();
            if (!tried->fits)
                return shrink(std::move(*tried), std::move(fit));
            earlier_fit = std::move(fit);
            fit = std::move(*tried);
            if (smaller_side(fit.size) - fit_side <= std::max(1.0, SIDE_PRECISION * fit_side) && estimate < fit_side * (1 + SIDE_PRECISION))
                return finish(std::move(fit));
        }
    }

    // At the lowest quality: `miss` a size that does not fit, `fit` a smaller one that does, if one was found.
    // Closes in on the largest smaller side that fits, down to the least size; when even that misses,
    // it is the answer, unmet.
    util::Result<TargetSearchResult> shrink(Measured miss, std::optional<Measured> fit)
    {
        const int quality = m_low;
        std::optional<Measured> earlier_miss;
        for (;;) {
            const int miss_side = smaller_side(miss.size);
            if (!fit && miss_side <= m_floor_side)
                return finish(std::move(miss)); // the least size at the lowest quality still misses
            if (m_tries.size() >= MOST_TRIES)
                return finish(fit ? std::move(*fit) : std::move(miss));
            int side = 0;
            if (fit) {
                const int fit_side = smaller_side(fit->size);
                if (miss_side - fit_side <= std::max(1.0, SIDE_PRECISION * miss_side))
                    return finish(std::move(*fit));
                const double k = exponent_between(miss_side, miss.encoded.size(), fit_side, fit->encoded.size());
                const double estimate = fit_side * std::pow(static_cast<double>(m_target) / fit->encoded.size(), 1.0 / k);
                side = inside(estimate, fit_side, miss_side);
            } else {
                const double k = earlier_miss
                    ? exponent_between(smaller_side(earlier_miss->size), earlier_miss->encoded.size(), miss_side, miss.encoded.size())
                    : DEFAULT_EXPONENT;
                const double estimate = miss_side * std::pow(FIRST_AIM * m_target / miss.encoded.size(), 1.0 / k);
                const int most = miss_side - std::max(1, static_cast<int>(LEAST_STEP * miss_side));
                side = std::clamp(static_cast<int>(estimate), m_floor_side, std::max(m_floor_side, most));
            }
            util::Result<Measured> tried = measure(side, quality);
            if (!tried)
                return tried.error();
            if (tried->fits) {
                fit = std::move(*tried);
            } else {
                earlier_miss = std::move(miss);
                miss = std::move(*tried);
            }
        }
    }

    const imaging::Image& m_image;
    TargetFormat m_format;
    std::int64_t m_target;
    int m_dpi;
    imaging::Size m_full;
    int m_floor_side;
    int m_high = 0;
    int m_low = 0;
    std::vector<SearchTry> m_tries;
};

} // namespace

util::Result<imaging::Image> resampled(const imaging::Image& image, imaging::Size size)
{
    if (size.width < 1 || size.height < 1)
        return util::Error { "A resized image needs at least one pixel each way." };
    // The whole image as one region: the imaging layer's own Lanczos, which reduces several times
    // faster than the library's resize (measured: 31 against 156 ms for a passport photo out of a
    // 12-megapixel picture), and enlarges as resize() does.
    return imaging::resize_region(image, size, { 0, 0, size.width, size.height }, imaging::Resample::Lanczos);
}

util::Result<imaging::Image> resampled_part(const imaging::Image& image, imaging::Box box, imaging::Size size)
{
    if (size.width < 1 || size.height < 1 || box.width() < 1 || box.height() < 1)
        return util::Error { "A resized image needs at least one pixel each way." };
    const double sx = static_cast<double>(size.width) / box.width(), sy = static_cast<double>(size.height) / box.height();
    constexpr double STRONG = 0.25;
    if (sx <= STRONG && sy <= STRONG) {
        // A passport photo out of a 12-megapixel picture: copying the box first cost a quarter of the save.
        const imaging::Size whole { std::max(size.width, static_cast<int>(std::lround(image.width() * sx))),
            std::max(size.height, static_cast<int>(std::lround(image.height() * sy))) };
        const int left = std::clamp(static_cast<int>(std::lround(box.left * sx)), 0, whole.width - size.width);
        const int top = std::clamp(static_cast<int>(std::lround(box.top * sy)), 0, whole.height - size.height);
        return imaging::resize_region(image, whole, { left, top, left + size.width, top + size.height }, imaging::Resample::Lanczos);
    }
    util::Result<imaging::Image> cut = imaging::crop(image, box);
    if (!cut)
        return cut.error();
    return resampled(*cut, size);
}

util::Status check_file_dpi(int dpi)
{
    if (dpi < 1 || dpi > MAX_FILE_DPI)
        return util::Error { "The DPI must be a whole number from 1 to " + std::to_string(MAX_FILE_DPI) + ", not " + std::to_string(dpi) + "." };
    return {};
}

imaging::JpegOptions target_jpeg_options(int quality, int dpi)
{
    imaging::JpegOptions options;
    options.quality = std::clamp(quality, 1, 100);
    options.optimize = true;
    options.subsampling = imaging::Subsampling::Chroma420;
    options.dpi = std::max(dpi, 0);
    return options;
}

imaging::PngOptions target_png_options(int dpi)
{
    imaging::PngOptions options;
    options.compression = PNG_COMPRESSION;
    options.dpi = std::max(dpi, 0);
    return options;
}

imaging::Size proportional_size(imaging::Size size, int side)
{
    const int smaller = smaller_side(size);
    if (side >= smaller || smaller < 1)
        return size;
    side = std::max(side, 1);
    const double scale = static_cast<double>(side) / smaller;
    const int width = size.width <= size.height ? side : std::max(1, static_cast<int>(std::lround(size.width * scale)));
    const int height = size.width <= size.height ? std::max(1, static_cast<int>(std::lround(size.height * scale))) : side;
    return { width, height };
}

imaging::Size least_size(imaging::Size size, const TargetSearchSteps& steps)
{
    return proportional_size(size, steps.least_side);
}

util::Result<TargetSearchResult> search_target_size(const imaging::Image& image, TargetFormat format,
    std::int64_t target_bytes, int quality, int dpi, const TargetSearchSteps& steps)
{
    if (image.empty())
        return util::Error { "An empty image has no file size to search for." };
    const int highest = std::clamp(std::min(steps.highest_quality, quality), 1, 100);
    return Search(image, format, target_bytes, dpi, steps).run(highest, std::clamp(steps.lowest_quality, 1, 100));
}

std::string file_size_text(std::uint64_t bytes)
{
    char text[64];
    if (bytes >= 1024u * 1024u)
        std::snprintf(text, sizeof text, "%.2f MB", bytes / (1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
    return text;
}

std::string target_missed_text(imaging::Size reached, std::uint64_t written_bytes, std::uint64_t target_bytes)
{
    return "The file could not be brought under the target size of " + file_size_text(target_bytes)
        + ".\nIt was saved at the smallest size reached: " + std::to_string(reached.width) + " × "
        + std::to_string(reached.height) + "px, " + file_size_text(written_bytes) + ".";
}

std::string shrunk_to_meet_text(imaging::Size written, imaging::Size asked)
{
    if (written == asked)
        return {};
    return "\nTo meet the target size it was saved at " + std::to_string(written.width) + " × " + std::to_string(written.height)
        + "px (asked for " + std::to_string(asked.width) + " × " + std::to_string(asked.height) + "px).";
}

util::Result<SavedFile> save_with_target(const imaging::Image& image, const std::string& path, TargetFormat format,
    int dpi, std::optional<std::int64_t> target, int quality, const TargetSearchSteps& steps)
{
    if (util::Status usable = check_file_dpi(dpi); !usable)
        return usable.error();
    SavedFile saved { { image.width(), image.height() }, 0, target, format == TargetFormat::Jpeg ? quality : 0 };
    if (target) {
        util::Result<TargetSearchResult> found = search_target_size(image, format, *target, quality, dpi, steps);
        if (!found)
            return found.error();
        // The measured bytes are the file: nothing is encoded twice.
        if (util::Status written = platform::replace_file(path, found->encoded); !written)
            return written.error();
        saved.size = found->size;
        saved.quality = found->quality;
    } else {
        util::Status written = format == TargetFormat::Jpeg ? imaging::save_jpeg(image, path, target_jpeg_options(quality, dpi))
                                                            : imaging::save_png(image, path, target_png_options(dpi));
        if (!written)
            return written.error();
    }
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(util::path_from_utf8(path), error);
    if (error)
        return util::Error { "Cannot measure the written file: " + error.message() };
    saved.bytes = bytes;
    return saved;
}

} // namespace doc_resize
