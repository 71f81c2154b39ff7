#pragma once
// The one place that knows how our images and libvips meet: start-up once, wrapping an Image's pixels
// without a copy, and writing a vips pipeline's result straight into a new Image.
// Internal to the imaging layer; nothing outside it includes this header.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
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

// A run of whole rows of a pipeline's result: `rows` rows from row `top`, the first at `pixels`, each
// `stride` bytes after the one before.
struct RowStrip {
    int top = 0;
    int rows = 0;
    const std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
};

// Runs the pipeline that ends in `source` on the calling thread alone and hands its rows to `take`, top
// to bottom, in strips. The first failure of any step, a loader's included, ends the run with that
// failure, so a file that cannot be decoded in full is refused on every run: the library's worker
// threads can lose a loader's failure between them and hand back the rows it left black. For
// pipelines that start at a loader; those over images in memory run faster through materialise.
// A failure reads `what`, then the library's words.
util::Status read_in_order(const vips::VImage& source, const std::string& what, const std::function<void(const RowStrip&)>& take);

// The text of the last vips error after `what`, and the error buffer emptied.
std::string vips_failure(const std::string& what);

} // namespace imaging::detail
