#include "doc_resize_studio/doc_export.hpp"

#include "doc_resize_studio/decimal_text.hpp"
#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pdf_writer.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace doc_resize {
namespace {

// zlib's strongest level: the "optimised" PNG, both when measuring and when writing.
constexpr int kPngCompression = 9;

imaging::JpegOptions jpeg_options(int quality, int dpi)
{
    imaging::JpegOptions options;
    options.quality = std::clamp(quality, 1, 100);
    options.optimize = true;
    options.dpi = std::max(dpi, 0);
    return options;
}

imaging::PngOptions png_options(int dpi)
{
    imaging::PngOptions options;
    options.compression = kPngCompression;
    options.dpi = std::max(dpi, 0);
    return options;
}

std::string upper_case(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// One step of the shrinking: each side × 0.88, truncated, never under 80 px.
imaging::Size shrunk(const imaging::Image& image)
{
    return { std::max(80, static_cast<int>(image.width() * 0.88)), std::max(80, static_cast<int>(image.height() * 0.88)) };
}

} // namespace

OutputFormat output_format(std::string_view selector_text)
{
    std::string upper = upper_case(selector_text);
    if (upper == "JPG")
        return { OutputKind::Jpeg, ".jpg", "JPEG Image", "*.jpg" };
    if (upper == "PNG")
        return { OutputKind::Png, ".png", "PNG Image", "*.png" };
    return { OutputKind::Pdf, ".pdf", "PDF Document", "*.pdf" };
}

util::Result<std::optional<std::int64_t>> target_bytes(std::string_view size_text, std::string_view unit)
{
    auto number = parse_decimal(size_text);
    if (!number)
        return std::optional<std::int64_t> {};
    if (std::isnan(*number))
        return util::Error { "The target size is not a number." };
    if (!(*number > 0))
        return std::optional<std::int64_t> {};
    std::string upper = upper_case(unit);
    double bytes = *number * (upper == "MB" ? 1024.0 * 1024.0 : 1024.0);
    if (!std::isfinite(bytes) || bytes >= 9.2e18)
        return util::Error { "The target size is too large." };
    auto whole = static_cast<std::int64_t>(bytes);
    if (whole < 1024)
        return std::optional<std::int64_t> {};
    return std::optional<std::int64_t> { whole };
}

util::Result<std::size_t> encoded_jpeg_size(const imaging::Image& image, int quality)
{
    auto bytes = imaging::encode_jpeg(image, jpeg_options(quality, 0));
    if (!bytes)
        return bytes.error();
    return bytes->size();
}

util::Result<std::size_t> encoded_png_size(const imaging::Image& image)
{
    auto bytes = imaging::encode_png(image, png_options(0));
    if (!bytes)
        return bytes.error();
    return bytes->size();
}

util::Result<PreparedImage> prepare_target_size(const imaging::Image& image, TargetFormat format,
    std::optional<std::int64_t> target, int quality)
{
    PreparedImage prepared;
    if (!target)
        return prepared;
    auto fits = [&](std::size_t size) { return static_cast<std::int64_t>(size) <= *target; };
    // `current` is absent while the candidate is still the input itself.
    std::optional<imaging::Image> current;
    auto candidate = [&]() -> const imaging::Image& { return current ? *current : image; };
    auto shrink = [&]() -> util::Result<bool> {
        imaging::Size next = shrunk(candidate());
        if (next.width == candidate().width() && next.height == candidate().height())
            return false;
        auto smaller = imaging::resize(candidate(), next.width, next.height, imaging::Resample::Lanczos);
        if (!smaller)
            return smaller.error();
        current = std::move(smaller).value();
        return true;
    };

    const bool jpeg = format == TargetFormat::Jpeg;
    const int tries = jpeg ? 8 : 10;
    int q = std::min(95, quality);
    for (int attempt = 0; attempt < tries; ++attempt) {
        auto size = jpeg ? encoded_jpeg_size(candidate(), q) : encoded_png_size(candidate());
        if (!size)
            return size.error();
        if (jpeg)
            prepared.quality = q;
        if (fits(*size))
            break;
        if (jpeg && q > 45) {
            q -= 7;
            continue;
        }
        // JPEG keeps the image it measured, so its last try makes no resize; PNG's last try does,
        // and that unmeasured resize is what gets written.
        if (jpeg && attempt == tries - 1)
            break;
        auto shrank = shrink();
        if (!shrank)
            return shrank.error();
        if (!*shrank)
            break;
    }
    prepared.image = std::move(current);
    return prepared;
}

util::Status save_jpeg(const imaging::Image& image, const std::string& path, int dpi,
    std::optional<std::int64_t> target, int quality)
{
    auto prepared = prepare_target_size(image, TargetFormat::Jpeg, target, quality);
    if (!prepared)
        return prepared.error();
    const imaging::Image& chosen = prepared->image ? *prepared->image : image;
    return imaging::save_jpeg(chosen, path, jpeg_options(prepared->quality.value_or(quality), dpi));
}

util::Status save_png(const imaging::Image& image, const std::string& path, int dpi,
    std::optional<std::int64_t> target)
{
    auto prepared = prepare_target_size(image, TargetFormat::Png, target, 0);
    if (!prepared)
        return prepared.error();
    const imaging::Image& chosen = prepared->image ? *prepared->image : image;
    return imaging::save_png(chosen, path, png_options(dpi));
}

util::Status save_pdf(const imaging::Image& image, const std::string& path, int dpi, const std::string& title,
    std::chrono::system_clock::time_point written_at)
{
    if (dpi < 1)
        return util::Error { "The DPI must be at least 1." };
    imaging::PdfOptions options;
    options.dpi = dpi;
    options.info.title = title;
    options.info.created = written_at;
    options.info.modified = written_at;
    return imaging::save_pdf(image, path, options);
}

std::string file_stem(const std::string& path)
{
    return std::filesystem::path(path).stem().string();
}

} // namespace doc_resize
