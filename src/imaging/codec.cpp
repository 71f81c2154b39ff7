#include "imaging/codec.hpp"

#include "imaging/bmp_decoder.hpp"
#include "imaging/color.hpp"
#include "imaging/file_output.hpp"
#include "imaging/jpeg_reader.hpp"
#include "imaging/jpeg_writer.hpp"
#include "imaging/pixel_maps.hpp"
#include "imaging/vips_bridge.hpp"
#include "platform/files.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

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

// Every picture is read once, top to bottom: a picture opened for reading in any order would be
// decoded whole by the library first, a second copy of every pixel. Turning it upright is done as
// its rows arrive (place_upright).
VImage open_with(Format format, const vips::VSource& source)
{
    auto options = [&](VipsFailOn fail_on = VIPS_FAIL_ON_TRUNCATED) {
        // A truncated or damaged file is an error, not an image with grey rows at the bottom.
        return VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", fail_on);
    };
    switch (format) {
    // A JPEG cut short but with its end marker kept is not "truncated" to the decoder: it only warns
    // that data is missing or corrupt, and fills the rest with grey. Those warnings are errors here.
    case Format::Jpeg: return VImage::jpegload_source(source, options(VIPS_FAIL_ON_WARNING));
    case Format::Png: return VImage::pngload_source(source, options());
    case Format::Gif: return VImage::gifload_source(source, options());
    case Format::Webp: return VImage::webpload_source(source, options());
    case Format::Tiff: return VImage::tiffload_source(source, options());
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

// Where the stored pixel (x, y) of a width × height picture shows once the picture is turned upright
// by its EXIF `orientation` (1 to 8; 5 to 8 swap width and height).
struct Position {
    int x;
    int y;
};
Position upright_position(int orientation, int x, int y, int width, int height)
{
    switch (orientation) {
    case 2: return { width - 1 - x, y }; // mirrored left to right
    case 3: return { width - 1 - x, height - 1 - y }; // upside down
    case 4: return { x, height - 1 - y }; // mirrored top to bottom
    case 5: return { y, x }; // mirrored along the main diagonal
    case 6: return { height - 1 - y, x }; // to be turned a quarter clockwise
    case 7: return { height - 1 - y, width - 1 - x }; // mirrored along the other diagonal
    case 8: return { y, width - 1 - x }; // to be turned a quarter counter-clockwise
    default: return { x, y };
    }
}

// Copies one strip of the stored picture (width × height in all) into the upright `target`. A strip
// that becomes columns is walked column by column, so that each target row takes a run of pixels at
// once rather than one pixel per stored row.
void place_upright(const detail::RowStrip& strip, int orientation, int width, int height, Image& target)
{
    const std::size_t channels = static_cast<std::size_t>(target.channels());
    if (orientation < 2 || orientation > 8) {
        for (int r = 0; r < strip.rows; ++r)
            std::memcpy(target.row(strip.top + r), strip.pixels + strip.stride * static_cast<std::size_t>(r), target.stride());
        return;
    }
    auto put = [&](int x, int r) {
        const Position at = upright_position(orientation, x, strip.top + r, width, height);
        std::memcpy(target.pixel(at.x, at.y), strip.pixels + strip.stride * static_cast<std::size_t>(r) + channels * static_cast<std::size_t>(x), channels);
    };
    if (orientation >= 5) {
        for (int x = 0; x < width; ++x)
            for (int r = 0; r < strip.rows; ++r)
                put(x, r);
    } else {
        for (int r = 0; r < strip.rows; ++r)
            for (int x = 0; x < width; ++x)
                put(x, r);
    }
}

// The colour a GIF's first image stores for its transparent pixels: the entry of its transparent index
// in the palette that image uses (black for an index past the palette, as the decoder reads it), or
// nothing when the image has no transparent index or the file cannot be walked that far.
std::optional<Color> gif_transparent_colour(std::span<const std::uint8_t> gif)
{
    constexpr std::size_t SCREEN_END = 13; // signature, logical screen descriptor
    if (gif.size() < SCREEN_END)
        return std::nullopt;
    auto table_bytes = [](std::uint8_t flags) { return (flags & 0x80) ? std::size_t { 3 } << ((flags & 0x07) + 1) : 0; };
    const std::size_t global_at = SCREEN_END, global_bytes = table_bytes(gif[10]);
    std::size_t at = global_at + global_bytes;
    std::optional<int> transparent;
    while (at < gif.size()) {
        const std::uint8_t introducer = gif[at];
        if (introducer == 0x21) { // an extension: label, then sub-blocks up to an empty one
            if (at + 2 > gif.size())
                return std::nullopt;
            const std::uint8_t label = gif[at + 1];
            at += 2;
            if (label == 0xF9 && at + 5 <= gif.size() && gif[at] >= 4) // graphic control: the first image's own
                transparent = (gif[at + 1] & 0x01) ? std::optional<int>(gif[at + 4]) : std::nullopt;
            while (at < gif.size() && gif[at] != 0)
                at += gif[at] + 1u;
            ++at;
        } else if (introducer == 0x2C) { // the first image: its own palette, if it has one, rules
            if (!transparent || at + 10 > gif.size())
                return std::nullopt;
            const std::size_t local_bytes = table_bytes(gif[at + 9]);
            const std::size_t table_at = local_bytes ? at + 10 : global_at;
            const std::size_t table_size = local_bytes ? local_bytes : global_bytes;
            const std::size_t entry = static_cast<std::size_t>(*transparent) * 3;
            if (entry + 3 > table_size)
                return Color { 0, 0, 0, 255 };
            if (table_at + entry + 3 > gif.size())
                return std::nullopt;
            return Color { gif[table_at + entry], gif[table_at + entry + 1], gif[table_at + entry + 2], 255 };
        } else {
            return std::nullopt; // the trailer, or damage the decoder will report
        }
    }
    return std::nullopt;
}

// The picture with its wholly transparent pixels showing `colour` under their alpha of zero: the
// library gives them black, whatever the file stores for them.
VImage show_transparent_colour(const VImage& rgba, Color colour)
{
    const std::vector<double> stored { double(colour.r), double(colour.g), double(colour.b), 0.0 };
    return (rgba.extract_band(3) == 0.0).ifthenelse(stored, rgba).cast(rgba.format());
}

// Decodes the picture `source` holds; `whole` is the file itself where it is at hand (a GIF's
// transparent colour is read from it).
util::Result<Image> decode_source(Format format, const vips::VSource& source, std::span<const std::uint8_t> whole, const DecodeOptions& options)
{
    try {
        VImage image = open_with(format, source);
        const int width = image.width(), height = image.height();
        std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        if (pixels == 0)
            return util::Result<Image>::failure("The image has no pixels.");
        if (pixels > options.max_pixels)
            return util::Result<Image>::failure("The image is too large to open (" + std::to_string(width) + " × "
                + std::to_string(height) + " pixels).");
        const int orientation = options.apply_orientation ? orientation_of(image) : 1;
        if (format == Format::Gif && image.bands() == 4)
            if (std::optional<Color> colour = gif_transparent_colour(whole))
                image = show_transparent_colour(image, *colour);
        image = to_rgb8(image);
        if (image.bands() == 4 && options.alpha == Alpha::Drop)
            image = image.extract_band(0, VImage::option()->set("n", 3));
        else if (image.bands() == 4 && options.alpha == Alpha::CompositeOnWhite)
            image = flatten_on_white(image);
        if (image.bands() != 3 && image.bands() != 4)
            return util::Result<Image>::failure("The image has an unsupported colour layout.");
        const bool swapped = orientation >= 5 && orientation <= 8;
        Image out = Image::for_overwrite(swapped ? height : width, swapped ? width : height, image.bands() == 4 ? Mode::RGBA : Mode::RGB);
        util::Status read = detail::read_in_order(image, "The image file is damaged or incomplete",
            [&](const detail::RowStrip& strip) { place_upright(strip, orientation, width, height, out); });
        if (!read)
            return read.error();
        return out;
    } catch (const vips::VError&) {
        return util::Result<Image>::failure(detail::vips_failure("The image file is damaged or not supported"));
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory for the image.");
    }
}

util::Result<Image> decode_bmp_bytes(std::span<const std::uint8_t> bytes, const DecodeOptions& options)
{
    auto image = detail::decode_bmp(bytes, options.max_pixels);
    if (!image)
        return image;
    try {
        return apply_alpha(std::move(image).value(), options.alpha);
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory for the image.");
    }
}

constexpr const char* UNKNOWN_FORMAT_TEXT = "Not an image file we can open (JPEG, PNG, BMP, TIFF, WebP or GIF).";

} // namespace

util::Result<Image> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options)
{
    if (bytes.empty())
        return util::Result<Image>::failure("The file is empty.");
    Format format = sniff(bytes);
    if (format == Format::Unknown)
        return util::Result<Image>::failure(UNKNOWN_FORMAT_TEXT);
    if (format == Format::Bmp)
        return decode_bmp_bytes(bytes, options);
    if (format == Format::Jpeg)
        if (std::optional<util::Result<Image>> read = detail::read_jpeg(bytes, options))
            return std::move(*read);
    if (auto started = detail::ensure_vips(); !started)
        return started.error();
    try {
        return decode_source(format, vips::VSource::new_from_memory(bytes.data(), bytes.size()), bytes, options);
    } catch (const vips::VError&) {
        return util::Result<Image>::failure(detail::vips_failure("The image could not be read"));
    }
}

util::Result<Image> decode_file(const std::string& path, const DecodeOptions& options)
{
    platform::ReadableFile file = platform::open_for_reading(path);
    if (!file) {
        if (file.fault == platform::ReadFault::Folder || file.fault == platform::ReadFault::NotRegular)
            return util::Result<Image>::failure("Not a regular file.");
        return util::Result<Image>::failure("The file could not be opened: " + file.reason + ".");
    }
    if (file.size > kMaxImageFileBytes)
        return util::Result<Image>::failure("The file is too large to be an image we can open.");
    if (file.size == 0)
        return util::Result<Image>::failure("The file is empty.");
    if (auto started = detail::ensure_vips(); !started)
        return started.error();
    // The decoder reads the file as it needs it: a picture followed by hundreds of megabytes of
    // anything costs what the picture needs, not the file's length. What must be seen whole (our
    // BMP decoder's input, the head of a GIF, a JPEG whose restart markers are looked for) is
    // mapped, not copied.
    try {
        vips::VSource source = vips::VSource::new_from_descriptor(file.fd.get());
        unsigned char* head = nullptr;
        const gint64 head_length = vips_source_sniff_at_most(source.get_source(), &head, 32); // as much as sniff() looks at
        if (head_length <= 0)
            return util::Result<Image>::failure(detail::vips_failure("The file could not be read"));
        const Format format = sniff({ head, static_cast<std::size_t>(head_length) });
        if (format == Format::Unknown)
            return util::Result<Image>::failure(UNKNOWN_FORMAT_TEXT);
        std::span<const std::uint8_t> whole;
        if (format == Format::Bmp || format == Format::Gif || format == Format::Jpeg) {
            std::size_t length = 0;
            const void* mapped = vips_source_map(source.get_source(), &length);
            if (!mapped)
                return util::Result<Image>::failure(detail::vips_failure("The file could not be read"));
            whole = { static_cast<const std::uint8_t*>(mapped), length };
        }
        if (format == Format::Bmp)
            return decode_bmp_bytes(whole, options);
        if (format == Format::Jpeg)
            if (std::optional<util::Result<Image>> read = detail::read_jpeg(whole, options))
                return std::move(*read);
        return decode_source(format, source, whole, options);
    } catch (const vips::VError&) {
        return util::Result<Image>::failure(detail::vips_failure("The file could not be read"));
    }
}

util::Result<Resolution> read_resolution(std::span<const std::uint8_t> bytes)
{
    Format format = sniff(bytes);
    if (format != Format::Jpeg && format != Format::Png && format != Format::Tiff)
        return util::Result<Resolution>::failure("Only JPEG, PNG and TIFF files state a resolution here.");
    if (auto started = detail::ensure_vips(); !started)
        return started.error();
    try {
        VImage image = open_with(format, vips::VSource::new_from_memory(bytes.data(), bytes.size()));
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
