#pragma once
// Codecs: decoding image files (JPEG, PNG, BMP, TIFF, WebP, GIF, chosen by content) into Images, and
// encoding JPEG and PNG into memory (to measure a size) or into a file (written aside, then renamed).
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imaging {

// What to do with an alpha channel when a file is decoded.
enum class Alpha { Drop, CompositeOnWhite, Keep };

// Largest image we decode: 120 megapixels (a 600-dpi A3 scan), about 360 MB as RGB. The bound is
// checked from the header, before a pixel is decoded.
inline constexpr std::uint64_t kMaxDecodePixels = 120'000'000;
// Largest image file we open. Only as much of it as its decoder needs is read.
inline constexpr std::size_t kMaxImageFileBytes = 512u << 20;

struct DecodeOptions {
    bool apply_orientation = true; // turn the pixels upright by the EXIF orientation tag
    Alpha alpha = Alpha::Drop;
    std::uint64_t max_pixels = kMaxDecodePixels;
};

// The image in `bytes`, upright when asked, as RGB (RGBA when alpha is kept and present), 8 bits per
// channel whatever the file held (palette, grey, 16-bit, CMYK). First page or frame only; a GIF's
// transparent pixels hold the colour its palette stores for the transparent index. A file its decoder
// finds cut short or damaged anywhere is refused ("The image file is damaged or incomplete: ..."),
// the same on every run. The decoded pixels are held in memory only, never in a temporary file;
// turning them upright costs no second copy.
util::Result<Image> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options = {});

// As decode, reading the file at `path` as far as its decoder needs (what follows the picture is never
// read); a folder, a pipe or a device is refused at once.
util::Result<Image> decode_file(const std::string& path, const DecodeOptions& options = {});

// The resolution a JPEG, PNG or TIFF header states, in dots per inch (25.4 when it states none).
struct Resolution {
    double x_dpi = 0;
    double y_dpi = 0;
};
util::Result<Resolution> read_resolution(std::span<const std::uint8_t> bytes);

enum class Subsampling { Chroma420, Chroma422, Chroma444 };

struct JpegOptions {
    int quality = 75;
    bool optimize = false; // optimised Huffman tables
    Subsampling subsampling = Subsampling::Chroma420; // what photo encoders do by default
    int dpi = 0; // JFIF density in dots per inch; 0 writes none
};

struct PngOptions {
    int compression = 6; // zlib level 0..9
    int dpi = 0; // pHYs chunk; 0 writes the library's default
};

// A JPEG of the image (alpha dropped).
util::Result<std::vector<std::uint8_t>> encode_jpeg(const Image& image, const JpegOptions& options = {});

// A PNG of the image.
util::Result<std::vector<std::uint8_t>> encode_png(const Image& image, const PngOptions& options = {});

// The JPEG written to `path`; an existing file is replaced only once the new one is complete.
util::Status save_jpeg(const Image& image, const std::string& path, const JpegOptions& options = {});

// The PNG written to `path`, the same way.
util::Status save_png(const Image& image, const std::string& path, const PngOptions& options = {});

} // namespace imaging
