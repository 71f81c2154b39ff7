#pragma once
// JPEG encoding straight through libjpeg; internal to the imaging layer.
// vips puts the resolution only into EXIF and cannot write JFIF densities in inches, and one
// libjpeg stream is single-threaded: a 600-dpi page is cut into bands of whole MCU rows that are
// encoded at once on several threads and joined through restart markers into one baseline JPEG.
#include "imaging/codec.hpp"

namespace imaging::detail {

// A JPEG of an L or RGB image.
util::Result<std::vector<std::uint8_t>> write_jpeg(const Image& image, const JpegOptions& options);

} // namespace imaging::detail
