#pragma once
// The JPEG reader for the photos the counters open most: 8-bit colour or grey JPEGs (a phone's
// photo, a scan), decoded with libjpeg directly and turned upright by their EXIF orientation as
// their rows arrive. A file that restarts its entropy-coded data at whole rows of blocks (many phone
// cameras do, and so does our own writer) is decoded in bands on the worker threads, each band
// with one row of blocks more on either side so that the chroma rows its edges are smoothed from
// are the same as in one whole decode: the pixels are exactly those of a decode in one piece.
// Internal to the imaging layer; nothing outside it includes this header.
#include "imaging/codec.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace imaging::detail {

// The picture in the JPEG `bytes`, upright when `options` asks, as RGB; nothing when the file is of
// a kind this reader leaves to the general loader (CMYK, YCCK, 12-bit samples, a frame it cannot
// read the layout of). A file cut short or damaged anywhere is refused as "The image file is damaged
// or incomplete: ..." (the library's words after the colon), whatever the bands; a header it cannot
// read as "The image file is damaged or not supported: ...". Every libjpeg warning counts as damage:
// a file that would show grey or smeared blocks is never an image.
std::optional<util::Result<Image>> read_jpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

// The number of bands read_jpeg decodes `bytes` in: 1 for one piece (no restart markers at whole
// rows of blocks, a progressive file, a picture too short to share, a single worker thread, restart
// markers missing or out of turn), 0 when it leaves the file to the general loader or cannot read its
// header. The bands themselves are judged only by decoding them.
int jpeg_band_count(std::span<const std::uint8_t> bytes);

// The EXIF orientation (1 to 8) that an APP1 "Exif" segment's payload (from its "Exif\0\0"
// signature on) states in its first directory; 1 when it states none or cannot be read.
int exif_orientation(std::span<const std::uint8_t> app1);

} // namespace imaging::detail
