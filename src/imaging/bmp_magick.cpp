/*
 * Decodes BMP blobs through libvips' ImageMagick loader.
 */
#include "imaging/bmp_loader.hpp"

namespace imaging::detail {

util::Status bmp_supported() { return {}; }

// The call consumes `options`; failure throws vips::VError.
vips::VImage load_bmp(VipsBlob* blob, vips::VOption* options) { return vips::VImage::magickload_buffer(blob, options); }

} // namespace imaging::detail
