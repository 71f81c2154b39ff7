#include "doc_resize_studio/target_size_search.hpp"

#include "util/path_text.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace doc_resize {
namespace {

// zlib's strongest level: the "optimised" PNG.
constexpr int PNG_COMPRESSION = 9;

util::Result<std::size_t> encoded_size(const imaging::Image& image, TargetFormat format, int quality, int dpi)
{
    auto bytes = format == TargetFormat::Jpeg ? imaging::encode_jpeg(image, target_jpeg_options(quality, dpi))
                                              : imaging::encode_png(image, target_png_options(dpi));
    if (!bytes)
        return bytes.error();
    return bytes->size();
}

} // namespace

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

imaging::Size shrunk_size(imaging::Size size, const TargetSearchSteps& steps)
{
    return { std::max(steps.least_side, static_cast<int>(size.width * steps.shrink_factor)),
        std::max(steps.least_side, static_cast<int>(size.height * steps.shrink_factor)) };
}

util::Result<TargetSearchResult> search_target_size(const imaging::Image& image, TargetFormat format,
    std::int64_t target_bytes, int quality, int dpi, const TargetSearchSteps& steps)
{
    TargetSearchResult result;
    const bool jpeg = format == TargetFormat::Jpeg;
    int q = std::min(steps.highest_quality, quality);
    // Each step either lowers the quality or shrinks towards least_side × least_side, so the loop ends.
    for (;;) {
        const imaging::Image& candidate = result.image ? *result.image : image;
        const imaging::Size size { candidate.width(), candidate.height() };
        util::Result<std::size_t> bytes = encoded_size(candidate, format, q, dpi);
        if (!bytes)
            return bytes.error();
        result.quality = jpeg ? q : 0;
        result.tries.push_back({ size, result.quality, *bytes });
        if (static_cast<std::int64_t>(*bytes) <= target_bytes) {
            result.met = true;
            return result;
        }
        if (jpeg && q > steps.lower_while_above) {
            q -= steps.quality_step;
            continue;
        }
        const imaging::Size next = shrunk_size(size, steps);
        if (next == size)
            return result; // the least size at the lowest quality still misses
        util::Result<imaging::Image> smaller = imaging::resize(candidate, next.width, next.height, imaging::Resample::Lanczos);
        if (!smaller)
            return smaller.error();
        result.image = std::move(smaller).value();
    }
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

} // namespace doc_resize

namespace doc_resize {

util::Result<SavedFile> save_with_target(const imaging::Image& image, const std::string& path, TargetFormat format,
    int dpi, std::optional<std::int64_t> target, int quality, const TargetSearchSteps& steps)
{
    if (dpi < 1 || dpi > MAX_FILE_DPI)
        return util::Error { "The DPI must be a whole number from 1 to " + std::to_string(MAX_FILE_DPI) + "." };
    std::optional<TargetSearchResult> found;
    if (target) {
        util::Result<TargetSearchResult> searched = search_target_size(image, format, *target, quality, dpi, steps);
        if (!searched)
            return searched.error();
        found = std::move(searched).value();
        quality = found->quality;
    }
    const imaging::Image& chosen = found && found->image ? *found->image : image;
    util::Status written = format == TargetFormat::Jpeg ? imaging::save_jpeg(chosen, path, target_jpeg_options(quality, dpi))
                                                        : imaging::save_png(chosen, path, target_png_options(dpi));
    if (!written)
        return written.error();
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(util::path_from_utf8(path), error);
    if (error)
        return util::Error { "Cannot measure the written file: " + error.message() };
    return SavedFile { { chosen.width(), chosen.height() }, bytes, target, format == TargetFormat::Jpeg ? quality : 0 };
}

} // namespace doc_resize
