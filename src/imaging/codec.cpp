#include "imaging/codec.hpp"
#include "imaging/orient.hpp"

#include "imaging/bmp_decoder.hpp"
#include "imaging/file_output.hpp"
#include "imaging/jpeg_writer.hpp"
#include "imaging/pixel_maps.hpp"
#include "imaging/vips_bridge.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace imaging {

namespace {

using vips::VImage;

enum class Format { Jpeg, Png, Gif, Webp, Tiff, Bmp, Unknown };

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0)
{
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

// The decoder is chosen by the file's first bytes, never by its name, and only these six are used:
// vips would otherwise hand unknown content to ImageMagick, which reads far more than images. BMP
// goes to our own decoder, the rest to vips' loader for the format.
Format sniff(std::span<const std::uint8_t> bytes)
{
    if (starts_with(bytes, "\xFF\xD8\xFF"))
        return Format::Jpeg;
    if (starts_with(bytes, "\x89PNG\r\n\x1A\n"))
        return Format::Png;
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a"))
        return Format::Gif;
    if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8))
        return Format::Webp;
    if (starts_with(bytes, std::string_view("II*\0", 4)) || starts_with(bytes, std::string_view("MM\0*", 4)))
        return Format::Tiff;
    if (starts_with(bytes, "BM") && bytes.size() >= 26)
        return Format::Bmp;
    return Format::Unknown;
}

VImage open_with(Format format, VipsBlob* blob, VipsAccess access)
{
    auto options = [&](VipsFailOn fail_on = VIPS_FAIL_ON_TRUNCATED) {
        // A truncated or damaged file is an error, not an image with grey rows at the bottom.
        return VImage::option()->set("access", access)->set("fail_on", fail_on);
    };
    switch (format) {
    // A JPEG cut short but with its end marker kept is not "truncated" to the decoder: it only warns
    // that data is missing or corrupt, and fills the rest with grey. Those warnings are errors here.
    case Format::Jpeg: return VImage::jpegload_buffer(blob, options(VIPS_FAIL_ON_WARNING));
    case Format::Png: return VImage::pngload_buffer(blob, options());
    case Format::Gif: return VImage::gifload_buffer(blob, options());
    case Format::Webp: return VImage::webpload_buffer(blob, options());
    case Format::Tiff: return VImage::tiffload_buffer(blob, options());
    case Format::Bmp: // our own decoder, never vips
    case Format::Unknown: break;
    }
    throw vips::VError("unknown format");
}

int orientation_of(const VImage& image)
{
    return image.get_typeof(VIPS_META_ORIENTATION) == G_TYPE_INT ? image.get_int(VIPS_META_ORIENTATION) : 1;
}

// Any band layout and sample format to 8-bit RGB, keeping an alpha band as the fourth.
VImage to_rgb8(VImage image)
{
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    return image;
}

VImage flatten_on_white(const VImage& image)
{
    return image.flatten(VImage::option()->set("background", std::vector<double> { 255, 255, 255 })).cast(VIPS_FORMAT_UCHAR);
}

// The alpha option applied to an image our own decoder made, as the vips road below applies it.
util::Result<Image> apply_alpha(Image image, Alpha alpha)
{
    if (image.mode() != Mode::RGBA || alpha == Alpha::Keep)
        return image;
    if (alpha == Alpha::Drop)
        return convert(image, Mode::RGB);
    if (auto started = detail::ensure_vips(); !started)
        return started.error();
    try {
        return detail::materialise(flatten_on_white(detail::wrap(image)));
    } catch (const vips::VError&) {
        return util::Result<Image>::failure(detail::vips_failure("The image could not be processed"));
    }
}

struct BlobHolder {
    VipsBlob* blob;
    ~BlobHolder() { vips_area_unref(VIPS_AREA(blob)); }
};

} // namespace

util::Result<Image> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options)
{
    if (bytes.empty())
        return util::Result<Image>::failure("The file is empty.");
    Format format = sniff(bytes);
    if (format == Format::Unknown)
        return util::Result<Image>::failure("Not an image file we can open (JPEG, PNG, BMP, TIFF, WebP or GIF).");
    if (format == Format::Bmp) {
        auto image = detail::decode_bmp(bytes, options.max_pixels);
        if (!image)
            return image;
        try {
            return apply_alpha(std::move(image).value(), options.alpha);
        } catch (const std::bad_alloc&) {
            return util::Result<Image>::failure("Not enough memory for the image.");
        }
    }
    if (auto started = detail::ensure_vips(); !started)
        return started.error();

    BlobHolder holder { vips_blob_new(nullptr, bytes.data(), bytes.size()) };
    try {
        VImage image = open_with(format, holder.blob, VIPS_ACCESS_SEQUENTIAL);
        std::uint64_t pixels = static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height());
        if (pixels == 0)
            return util::Result<Image>::failure("The image has no pixels.");
        if (pixels > options.max_pixels)
            return util::Result<Image>::failure("The image is too large to open (" + std::to_string(image.width()) + " × "
                + std::to_string(image.height()) + " pixels).");
        // The pixels are decoded in order and turned in memory afterwards (imaging/orient.hpp).
        const int orientation = orientation_of(image);
        const bool turn = options.apply_orientation && orientation >= 2 && orientation <= 8;
        image = to_rgb8(image);
        if (image.bands() == 4 && options.alpha == Alpha::Drop)
            image = image.extract_band(0, VImage::option()->set("n", 3));
        else if (image.bands() == 4 && options.alpha == Alpha::CompositeOnWhite)
            image = flatten_on_white(image);
        if (image.bands() != 3 && image.bands() != 4)
            return util::Result<Image>::failure("The image has an unsupported colour layout.");
        util::Result<Image> decoded = detail::materialise(image);
        if (!decoded || !turn)
            return decoded;
        try {
            return orient(*decoded, orientation);
        } catch (const std::bad_alloc&) {
            return util::Result<Image>::failure("Not enough memory for the image.");
        }
    } catch (const vips::VError&) {
        return util::Result<Image>::failure(detail::vips_failure("The image file is damaged or not supported"));
    }
}

util::Result<Image> decode_file(const std::string& path, const DecodeOptions& options)
{
    auto bytes = detail::read_whole_file(path, kMaxImageFileBytes);
    if (!bytes)
        return bytes.error();
    return decode(*bytes, options);
}

util::Result<Resolution> read_resolution(std::span<const std::uint8_t> bytes)
{
    Format format = sniff(bytes);
    if (format != Format::Jpeg && format != Format::Png && format != Format::Tiff)
        return util::Result<Resolution>::failure("Only JPEG, PNG and TIFF files state a resolution here.");
    if (auto started = detail::ensure_vips(); !started)
        return started.error();
    BlobHolder holder { vips_blob_new(nullptr, bytes.data(), bytes.size()) };
    try {
        VImage image = open_with(format, holder.blob, VIPS_ACCESS_SEQUENTIAL);
        return Resolution { image.xres() * 25.4, image.yres() * 25.4 };
    } catch (const vips::VError&) {
        return util::Result<Resolution>::failure(detail::vips_failure("The image header could not be read"));
    }
}

util::Result<std::vector<std::uint8_t>> encode_jpeg(const Image& image, const JpegOptions& options)
{
    if (image.mode() == Mode::RGBA)
        return detail::write_jpeg(convert(image, Mode::RGB), options);
    return detail::write_jpeg(image, options);
}

util::Result<std::vector<std::uint8_t>> encode_png(const Image& image, const PngOptions& options)
{
    using Bytes = util::Result<std::vector<std::uint8_t>>;
    if (image.empty())
        return Bytes::failure("An empty image cannot be saved as PNG.");
    if (auto started = detail::ensure_vips(); !started)
        return started.error();
    try {
        VImage wrapped = detail::wrap(image);
        if (options.dpi > 0) {
            double per_mm = options.dpi / 25.4;
            wrapped = wrapped.copy(VImage::option()->set("xres", per_mm)->set("yres", per_mm));
        }
        void* buffer = nullptr;
        std::size_t size = 0;
        wrapped.write_to_buffer(".png", &buffer, &size, VImage::option()->set("compression", std::clamp(options.compression, 0, 9)));
        std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
        g_free(buffer);
        return bytes;
    } catch (const vips::VError&) {
        return Bytes::failure(detail::vips_failure("The PNG could not be encoded"));
    }
}

util::Status save_jpeg(const Image& image, const std::string& path, const JpegOptions& options)
{
    return detail::write_encoded(path, encode_jpeg(image, options));
}

util::Status save_png(const Image& image, const std::string& path, const PngOptions& options)
{
    return detail::write_encoded(path, encode_png(image, options));
}

} // namespace imaging
