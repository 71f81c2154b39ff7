/*
 * Turns the export choices into files and byte limits. The selector text picks a format and the
 * size text becomes an optional limit; JPEG and PNG then go through the shared save_with_target,
 * while PDF has no target and is written directly. Failures come back as error values.
 */
#include "doc_resize_studio/doc_export.hpp"

#include "doc_resize_studio/decimal_text.hpp"
#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pdf_writer.hpp"
#include "util/path_text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace doc_resize {
namespace {

std::string upper_case(std::string_view text)
{
    std::string upper(text);
    // The unsigned char parameter matters: toupper is undefined for negative values, which bytes
    // above 127 become where char is signed.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

} // namespace

OutputFormat output_format(std::string_view selector_text)
{
    std::string upper = upper_case(selector_text);
    if (upper == "JPG")
        return { OutputKind::Jpeg, ".jpg", "JPEG Image", "*.jpg" };
    if (upper == "PNG")
        return { OutputKind::Png, ".png", "PNG Image", "*.png" };
    // The text is not trimmed, so "JPG " with a trailing space also lands here.
    return { OutputKind::Pdf, ".pdf", "PDF Document", "*.pdf" };
}

util::Result<std::optional<std::int64_t>> target_bytes(std::string_view size_text, std::string_view unit)
{
    // Non-finite values are kept so that they reach the error returns below instead of passing for
    // an empty field.
    auto number = util::parse_decimal(size_text, util::NonFinite::Keep);
    if (!number)
        return std::optional<std::int64_t> {};
    if (std::isnan(*number))
        return util::Error { "The target size is not a number." };
    // Negative infinity ends here too, as no target.
    if (!(*number > 0))
        return std::optional<std::int64_t> {};
    std::string upper = upper_case(unit);
    double bytes = *number * (upper == "MB" ? 1024.0 * 1024.0 : 1024.0);
    // The bound lies just under the int64_t maximum of about 9.22e18, so the cast below cannot
    // overflow.
    if (!std::isfinite(bytes) || bytes >= 9.2e18)
        return util::Error { "The target size is too large." };
    auto whole = static_cast<std::int64_t>(bytes);
    // "0.5" with KB gives 512 and is ignored, while "1.5" with MB gives 1572864.
    if (whole < 1024)
        return std::optional<std::int64_t> {};
    return std::optional<std::int64_t> { whole };
}

util::Result<std::size_t> encoded_jpeg_size(const imaging::Image& image, int quality)
{
    auto bytes = imaging::encode_jpeg(image, target_jpeg_options(quality, 0));
    if (!bytes)
        return bytes.error();
    return bytes->size();
}

util::Result<std::size_t> encoded_png_size(const imaging::Image& image)
{
    auto bytes = imaging::encode_png(image, target_png_options(0));
    if (!bytes)
        return bytes.error();
    return bytes->size();
}

util::Result<SavedFile> save_jpeg(const imaging::Image& image, const std::string& path, int dpi,
    std::optional<std::int64_t> target, int quality)
{
    return save_with_target(image, path, TargetFormat::Jpeg, dpi, target, quality, DOC_EXPORT_SEARCH);
}

util::Result<SavedFile> save_png(const imaging::Image& image, const std::string& path, int dpi,
    std::optional<std::int64_t> target)
{
    return save_with_target(image, path, TargetFormat::Png, dpi, target, 0, DOC_EXPORT_SEARCH);
}

util::Status save_pdf(const imaging::Image& image, const std::string& path, int dpi, const std::string& title,
    std::chrono::system_clock::time_point written_at)
{
    // Checked first, so an unusable DPI returns before anything is written.
    if (util::Status usable = check_file_dpi(dpi); !usable)
        return usable;
    imaging::PdfOptions options;
    options.dpi = dpi;
    options.info.title = title;
    // Both dates take the same instant, passed in by the caller, so the clock is not read here.
    options.info.created = written_at;
    options.info.modified = written_at;
    return imaging::save_pdf(image, path, options);
}

std::string file_stem(const std::string& path)
{
    // Only the last extension goes: "scan.tar.pdf" gives "scan.tar", and a bare ".pdf" stays whole
    // because its dot begins the name.
    return util::utf8_of(util::path_from_utf8(path).stem());
}

} // namespace doc_resize
