#pragma once
// The BMP decoder: BMP is the one format of the six that libvips does not read itself, and the
// loader it borrows (ImageMagick's) is built on Linux only. The build picks the file that defines
// these. Internal to the imaging layer.
#include "util/result.hpp"

#include <vips/vips8>

namespace imaging::detail {

// Whether BMP files can be opened here; when not, the reason as the operator reads it.
util::Status bmp_supported();

// Opens a BMP held in `blob` with the loader's options (only called when bmp_supported()).
vips::VImage load_bmp(VipsBlob* blob, vips::VOption* options);

} // namespace imaging::detail
