#pragma once
// The one place that knows how our images and libvips meet: start-up once, wrapping an Image's pixels
// without a copy, and writing a vips pipeline's result straight into a new Image.
// Internal to the imaging layer; nothing outside it includes this header.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <string>
#include <vips/vips8>

namespace imaging::detail {

// Starts libvips once per process (at most 8 worker threads, no operation cache, warnings silenced).
// A failed start-up is reported by every later call.
util::Status ensure_vips();

// A vips image that reads the pixels of `image` in place; `image` must outlive it.
vips::VImage wrap(const Image& image);

// Runs the pipeline that ends in `source` and stores its 8-bit result (1, 3 or 4 bands) in a new Image.
util::Result<Image> materialise(const vips::VImage& source);

// Runs the pipeline that ends in `source` and stores its result in `target` with its top-left
// corner at (x, y), converted to the target's channels (grey spread to colour, alpha dropped or made opaque). The
// area must lie inside `target`; rows outside it are never written.
util::Status materialise_into(const vips::VImage& source, Image& target, int x, int y);

// The text of the last vips error after `what`, and the error buffer emptied.
std::string vips_failure(const std::string& what);

} // namespace imaging::detail
