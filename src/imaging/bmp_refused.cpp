#include "imaging/bmp_loader.hpp"

namespace imaging::detail {

namespace {

constexpr const char* BMP_REFUSED = "BMP images cannot be opened in this version; save the image as PNG or JPEG and open that.";

} // namespace

// The Windows build carries no ImageMagick: a BMP is refused by name before any decoder sees it.
util::Status bmp_supported() { return util::Status::failure(BMP_REFUSED); }

vips::VImage load_bmp(VipsBlob*, vips::VOption* options)
{
    delete options; // the loader would have taken it
    throw vips::VError(BMP_REFUSED);
}

} // namespace imaging::detail
