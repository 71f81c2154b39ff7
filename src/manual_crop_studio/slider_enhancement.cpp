/*
 * Both functions bring the photo to RGB and hand back a new picture, leaving the argument
 * untouched: one runs the four factors over every pixel, the other makes the smaller copy that
 * previews start from.
 */
#include "manual_crop_studio/slider_enhancement.hpp"

#include "imaging/enhance.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pixel_maps.hpp"
#include "manual_crop_studio/crop_geometry.hpp"

#include <new>
#include <utility>

namespace manual_crop {
namespace {

// The explicit copy gives the caller pixels of its own even when there is nothing to convert.
imaging::Image as_rgb(const imaging::Image& image)
{
    return image.mode() == imaging::Mode::RGB ? image.copy() : imaging::convert(image, imaging::Mode::RGB);
}

} // namespace

util::Result<imaging::Image> enhance_photo(const imaging::Image& photo, const PhotoSettings& settings)
{
    try {
        // An RGB photo is read as it is: a copy of 12 MP first would cost as much as a step.
        if (photo.mode() == imaging::Mode::RGB)
            return imaging::enhance_factors(photo, settings.brightness, settings.contrast, settings.color, settings.sharpness);
        return imaging::enhance_factors(as_rgb(photo), settings.brightness, settings.contrast, settings.color, settings.sharpness);
    } catch (const std::bad_alloc&) {
        return util::Error { "Cannot enhance the photo: out of memory" };
    }
}

util::Result<imaging::Image> enhancer_preview_source(const imaging::Image& photo)
{
    const imaging::Size size = enhancer_preview_size({ photo.width(), photo.height() });
    // A photo already at the preview size is not resampled.
    if (size == imaging::Size { photo.width(), photo.height() })
        return as_rgb(photo);
    // Converting first lets Lanczos blend RGB values, whatever mode the photo came in.
    return imaging::resize(as_rgb(photo), size.width, size.height, imaging::Resample::Lanczos);
}

} // namespace manual_crop
