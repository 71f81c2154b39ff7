#pragma once
// A part of a strongly reduced image, computed by our own code in the steps and the rounding of the
// image library's Lanczos resize; internal to the imaging layer (resize_region picks it).
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <optional>

namespace imaging::detail {

// Whether reduce_region serves this resize: Lanczos, and each side reduced at least 4 times, where
// the library first box-shrinks by a whole factor of 2 or more.
bool reduce_region_serves(Size image, Size size, Resample filter);

// The part `region` of `image` resized to `size`, within one level of cropping the library's whole
// resize to `region`. Needs reduce_region_serves(image size, size, Lanczos) and a region inside `size`
// that the caller has checked.
util::Result<Image> reduce_region(const Image& image, Size size, Box region);

} // namespace imaging::detail
