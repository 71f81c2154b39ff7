/*
 * Cuts, pastes, frames, turns and resamples whole images, and works out the sizes and boxes that
 * fitting an image into a given space needs. Copying work ends up in the plain paste, which crop
 * and expand both call after allocating their output. Resampling takes one of two routes: the
 * program's own Lanczos code, written straight into the output, or a vips pipeline that has to be
 * started with ensure_vips before an image is wrapped. The size functions are pure arithmetic, and
 * thumbnail, contain and fit feed their answers to those routes. Exceptions caught around the
 * resampling are turned into failed results.
 */
#include "imaging/geometry.hpp"

#include "imaging/lanczos.hpp"
#include "imaging/parallel.hpp"
#include "imaging/pixel_convert.hpp"
#include "imaging/vips_bridge.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace imaging {

using detail::convert_pixel;

namespace {

// Resamples a vips image to exactly width × height. vips rounds the scaled size itself, so a result
// one pixel off is trimmed or padded with its own edge.
vips::VImage resample(vips::VImage in, int width, int height, Resample filter)
{
    // The two scales are independent, so a request with another aspect ratio stretches the picture
    // instead of cropping it.
    double hscale = static_cast<double>(width) / in.width();
    double vscale = static_cast<double>(height) / in.height();
    auto kernel = filter == Resample::Lanczos ? VIPS_KERNEL_LANCZOS3 : VIPS_KERNEL_CUBIC;
    vips::VImage out = in.resize(hscale, vips::VImage::option()->set("vscale", vscale)->set("kernel", kernel));
    if (out.width() != width || out.height() != height) {
        // One side can come out short while the other is long, so the canvas first grows to the
        // larger of each pair and the cut below then trims both. Asked for 100 × 50 and given 99 ×
        // 51, the image is embedded in 100 × 51 and cut to 100 × 50.
        if (out.width() < width || out.height() < height)
            out = out.embed(0, 0, std::max(width, out.width()), std::max(height, out.height()),
                vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
        out = out.extract_area(0, 0, width, height);
    }
    return out;
}

// The shared end of the vips route for resize and fit: checks the size, starts vips, builds the
// pipeline and renders it.
util::Result<Image> run_resample(vips::VImage in, int width, int height, Resample filter)
{
    if (width < 1 || height < 1)
        return util::Result<Image>::failure("A resized image needs at least one pixel each way.");
    if (auto started = detail::ensure_vips(); !started)
        return started.error();
    try {
        // vips computes pixels on demand, so an error may surface only while the result is
        // materialised. That call therefore has to stay inside the try along with the building of
        // the pipeline.
        return detail::materialise(resample(std::move(in), width, height, filter));
    } catch (const vips::VError&) {
        return util::Result<Image>::failure(detail::vips_failure("The image could not be resized"));
    }
}

} // namespace

// Converts the colour to the mode's bytes once, lays out one full row of them, and then copies
// that row to every line.
Image new_image(int width, int height, Mode mode, Color color)
{
    Image image = Image::for_overwrite(width, height, mode);
    std::uint8_t pixel[4];
    detail::color_to_pixel(color, mode, pixel);
    int channels = image.channels();
    if (image.empty())
        return image;
    // The pattern spans the whole stride and starts as zeros, so bytes in a row beyond width ×
    // channels are written as zero too.
    std::vector<std::uint8_t> pattern(image.stride());
    for (int x = 0; x < width; ++x)
        std::memcpy(pattern.data() + static_cast<std::size_t>(x) * channels, pixel, channels);
    // A fresh 600-dpi page is 100 MB of memory touched for the first time: filled on several
    // threads, its page faults are taken on several cores at once.
    detail::parallel_rows(height, image.byte_size(), [&](int first, int last) {
        // The threads share the pattern read-only and each writes just the rows it was handed, so
        // no lock is needed while the ranges stay disjoint.
        for (int y = first; y < last; ++y)
            std::memcpy(image.row(y), pattern.data(), pattern.size());
    });
    return image;
}

// A box of zero width or height is accepted and gives an empty image; only a negative extent
// fails.
util::Result<Image> crop(const Image& image, Box box)
{
    if (box.right < box.left || box.bottom < box.top)
        return util::Result<Image>::failure("The crop box is inverted.");
    try {
        Image out(box.width(), box.height(), image.mode());
        // Negating the corner moves the box's origin to (0, 0): with left = 10 the source is
        // placed at x = -10, so its column 10 lands in output column 0. Clipping in paste handles
        // a box that reaches past the image, and those pixels keep what the Image constructor gave
        // them.
        paste(out, image, -box.left, -box.top);
        return out;
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory for the cropped image.");
    }
}

void paste(Image& target, const Image& source, int x, int y)
{
    // The overlap in target coordinates, right and bottom exclusive. A source 10 wide pasted at x
    // = -3 onto a target 5 wide gives x0 = 0 and x1 = min(5, 7) = 5, and reading starts at source
    // column x0 - x = 3.
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(target.width(), x + source.width()), y1 = std::min(target.height(), y + source.height());
    // Without an overlap there is no valid first pixel to point at, and x1 - x0 would turn into a
    // huge byte count once cast to size_t.
    if (x0 >= x1 || y0 >= y1)
        return;
    for (int ty = y0; ty < y1; ++ty) {
        const std::uint8_t* from = source.pixel(x0 - x, ty - y);
        std::uint8_t* to = target.pixel(x0, ty);
        if (source.mode() == target.mode()) {
            std::memcpy(to, from, static_cast<std::size_t>(x1 - x0) * target.channels());
            continue;
        }
        // The two pointers advance by their own channel counts, since the modes may differ in
        // bytes per pixel.
        for (int tx = x0; tx < x1; ++tx, from += source.channels(), to += target.channels())
            convert_pixel(from, source.mode(), to, target.mode());
    }
}

util::Status paste(Image& target, const Image& source, const Image& mask, int x, int y)
{
    if (mask.mode() != Mode::L)
        return util::Status::failure("A paste mask must be a grey image.");
    // The mask is read at the same coordinates as the source, so one clipped rectangle has to be
    // valid for both.
    if (mask.width() != source.width() || mask.height() != source.height())
        return util::Status::failure("The paste mask and the pasted image differ in size.");
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(target.width(), x + source.width()), y1 = std::min(target.height(), y + source.height());
    int channels = target.channels();
    for (int ty = y0; ty < y1; ++ty) {
        const std::uint8_t* from = source.pixel(x0 - x, ty - y);
        const std::uint8_t* weight = mask.pixel(x0 - x, ty - y);
        std::uint8_t* to = target.pixel(x0, ty);
        for (int tx = x0; tx < x1; ++tx, from += source.channels(), to += channels, ++weight) {
            // The weights 0 and 255 are shortcuts: the blend below would give the same bytes, but
            // most of its arithmetic is spared.
            unsigned m = *weight;
            if (m == 0)
                continue;
            std::uint8_t converted[4];
            convert_pixel(from, source.mode(), converted, target.mode());
            if (m == 255) {
                std::memcpy(to, converted, channels);
                continue;
            }
            // Adding 127 before the division rounds to the nearest level. Target 100, source 200
            // and m = 128 give (12700 + 25600 + 127) / 255 = 150. All channels are mixed alike, an
            // alpha channel included.
            for (int c = 0; c < channels; ++c)
                to[c] = static_cast<std::uint8_t>((to[c] * (255 - m) + converted[c] * m + 127) / 255);
        }
    }
    return {};
}

Image expand(const Image& image, int border, Color color)
{
    // A negative border counts as zero, which makes the result a plain copy of the image.
    border = std::max(0, border);
    Image out = new_image(image.width() + 2 * border, image.height() + 2 * border, image.mode(), color);
    paste(out, image, border, border);
    return out;
}

Image rotate(const Image& image, int quarter_turns)
{
    // C++ keeps the sign of the dividend in a remainder, hence the second step: -1 gives (-1 + 4)
    // % 4 = 3, so one clockwise turn is done as three counter-clockwise ones.
    int turns = ((quarter_turns % 4) + 4) % 4;
    if (turns == 0)
        return image.copy();
    int w = image.width(), h = image.height();
    // Only the half turn keeps the canvas shape; quarter turns swap width and height.
    Image out = turns == 2 ? Image(w, h, image.mode()) : Image(h, w, image.mode());
    std::size_t channels = image.channels();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = image.row(y);
        // The source is read in order and each pixel's destination is computed. For a 3 × 2 image
        // turned once, the output is 2 × 3: source (0, 0) goes to (0, 2) and source (2, 0) goes to
        // (0, 0).
        for (int x = 0; x < w; ++x, from += channels) {
            // Counter-clockwise: the old top edge becomes the left edge, the old right edge the top.
            std::uint8_t* to = turns == 1 ? out.pixel(y, w - 1 - x)
                : turns == 2              ? out.pixel(w - 1 - x, h - 1 - y)
                                          : out.pixel(h - 1 - y, x);
            std::memcpy(to, from, channels);
        }
    }
    return out;
}

util::Result<Image> resize(const Image& image, int width, int height, Resample filter)
{
    if (image.empty())
        return util::Result<Image>::failure("An empty image cannot be resized.");
    // Sizes below one are kept out of this branch so that they reach run_resample, which reports
    // them. Bicubic requests and reductions also go on to vips.
    if (filter == Resample::Lanczos && width >= 1 && height >= 1 && detail::enlarges({ image.width(), image.height() }, { width, height })) {
        try {
            Image out = Image::for_overwrite(width, height, image.mode());
            detail::enlarge_lanczos(image, out, { 0, 0, width, height });
            return out;
        } catch (const std::bad_alloc&) {
            return util::Result<Image>::failure("Not enough memory for the resized image.");
        }
    }
    // run_resample starts vips as well, but its argument is wrapped before it is entered, so vips
    // must already be running here.
    if (auto started = detail::ensure_vips(); !started)
        return started.error();
    return run_resample(detail::wrap(image), width, height, filter);
}

util::Result<Image> resize_region(const Image& image, Size size, Box region, Resample filter)
{
    if (image.empty())
        return util::Result<Image>::failure("An empty image cannot be resized.");
    if (size.width < 1 || size.height < 1)
        return util::Result<Image>::failure("A resized image needs at least one pixel each way.");
    // Far beyond any view or output the tools make (a 20000-pixel side at the views' 4x zoom is 80000),
    // and refused before any table for it is made.
    constexpr int MOST_RESIZED_SIDE = 1 << 20;
    if (size.width > MOST_RESIZED_SIDE || size.height > MOST_RESIZED_SIDE)
        return util::Result<Image>::failure("The resized image would be too large: " + std::to_string(size.width) + " x "
            + std::to_string(size.height) + " pixels.");
    // The right and bottom edges are exclusive and may equal the size. Both routes below rely on a
    // non-empty region inside the result.
    if (region.left < 0 || region.top < 0 || region.right > size.width || region.bottom > size.height
        || region.width() < 1 || region.height() < 1)
        return util::Result<Image>::failure("The region lies outside the resized image.");
    if (filter == Resample::Lanczos) {
        // Our own arithmetic for every part the views draw: a part is exactly that part of the whole
        // result, and reads only the source under it, where the library's pipeline read whole source
        // rows for its pass down.
        try {
            Image out = Image::for_overwrite(region.width(), region.height(), image.mode());
            // The two functions divide the work by direction: the first serves enlargements, the
            // second the sizes for which enlarges says no. Both write the region at the output's
            // corner, since out is only as large as the region.
            if (detail::enlarges({ image.width(), image.height() }, size))
                detail::enlarge_lanczos_part(image, size, region, out, 0, 0);
            else
                detail::resample_lanczos_part(image, size, region, out, 0, 0);
            return out;
        } catch (const std::bad_alloc&) {
            return util::Result<Image>::failure("Not enough memory for the resized image.");
        }
    }
    if (auto started = detail::ensure_vips(); !started)
        return started.error();
    try {
        // vips computes on demand: cutting the region from the resampled pipeline asks the kernel only
        // for the source pixels under it, and every output pixel is the one the whole resize gives.
        vips::VImage resized = resample(detail::wrap(image), size.width, size.height, filter);
        // This is where the pixels are computed, so it belongs inside the try.
        return detail::materialise(resized.extract_area(region.left, region.top, region.width(), region.height()));
    } catch (const vips::VError&) {
        return util::Result<Image>::failure(detail::vips_failure("The image could not be resized"));
    }
}

util::Status resize_into(const Image& image, Image& target, Box box, Resample filter)
{
    if (image.empty())
        return util::Status::failure("An empty image cannot be resized.");
    if (box.width() < 1 || box.height() < 1)
        return util::Status::failure("A resized image needs at least one pixel each way.");
    if (box.left < 0 || box.top < 0 || box.right > target.width() || box.bottom > target.height())
        return util::Status::failure("The image does not fit where it was to be placed.");
    // The direct route writes into the target's own memory, so it is taken only when the modes
    // agree. Other cases go through materialise_into below, which receives the target and the
    // box's corner.
    if (filter == Resample::Lanczos && image.mode() == target.mode()
        && detail::enlarges({ image.width(), image.height() }, { box.width(), box.height() })) {
        try {
            detail::enlarge_lanczos(image, target, box);
            return {};
        } catch (const std::bad_alloc&) {
            return util::Status::failure("Not enough memory to resize the image.");
        }
    }
    if (auto started = detail::ensure_vips(); !started)
        return started.error();
    try {
        return detail::materialise_into(resample(detail::wrap(image), box.width(), box.height(), filter), target, box.left, box.top);
    } catch (const vips::VError&) {
        return util::Status::failure(detail::vips_failure("The image could not be resized"));
    }
}

bool resizes_in_parts(const Image& image, Size size, Mode target_mode)
{
    // Matches the condition for the direct route in resize_into, apart from the filter, so that
    // parts and a whole resize come from the same enlargement.
    return !image.empty() && image.mode() == target_mode && detail::enlarges({ image.width(), image.height() }, size);
}

util::Status resize_part_into(const Image& image, Size size, Box part, Image& target, int left, int top)
{
    if (!resizes_in_parts(image, size, target.mode()))
        return util::Status::failure("The image cannot be resized a part at a time.");
    // A non-empty part inside the size also proves that the size is at least 1 × 1, so that needs
    // no check of its own.
    if (part.left < 0 || part.top < 0 || part.right > size.width || part.bottom > size.height || part.width() < 1 || part.height() < 1)
        return util::Status::failure("The part lies outside the resized image.");
    if (left < 0 || top < 0 || left + part.width() > target.width() || top + part.height() > target.height())
        return util::Status::failure("The image does not fit where it was to be placed.");
    try {
        detail::enlarge_lanczos_part(image, size, part, target, left, top);
        return {};
    } catch (const std::bad_alloc&) {
        return util::Status::failure("Not enough memory to resize the image.");
    }
}

Size thumbnail_size(Size image, Size box)
{
    // A box side of zero or less counts as one pixel, so the scales below stay positive.
    box.width = std::max(1, box.width);
    box.height = std::max(1, box.height);
    // An image that already fits keeps its size, so a thumbnail is never an enlargement.
    if (image.width <= box.width && image.height <= box.height)
        return image;
    double ratio = static_cast<double>(image.width) / image.height;
    double x_scale = static_cast<double>(box.width) / image.width;
    double y_scale = static_cast<double>(box.height) / image.height;
    if (x_scale == y_scale)
        return box;
    // The other side: whichever neighbour of its exact length keeps the aspect ratio nearer.
    auto other_side = [ratio](double exact, auto ratio_of) {
        // Comparing ratios is not the same as rounding the length. For 200 × 14 in a 20 × 20 box
        // the exact height is 1.4; height 1 gives ratio 20 and height 2 gives 10, and the true
        // 14.29 is nearer to 10, so 2 is chosen. Trying both neighbours also covers a product that
        // floating point leaves just under a whole number.
        int down = std::max(1, static_cast<int>(std::floor(exact)));
        int up = down + 1;
        return std::abs(ratio_of(up) - ratio) < std::abs(ratio_of(down) - ratio) ? up : down;
    };
    // The smaller scale belongs to the limiting side, which takes the box's length exactly; the
    // other side is then computed from that scale.
    if (x_scale < y_scale) {
        int height = other_side(image.height * x_scale, [&](int h) { return static_cast<double>(box.width) / h; });
        return { box.width, height };
    }
    int width = other_side(image.width * y_scale, [&](int w) { return static_cast<double>(w) / box.height; });
    return { width, box.height };
}

util::Result<Image> thumbnail(const Image& image, int max_width, int max_height)
{
    Size size = thumbnail_size({ image.width(), image.height() }, { max_width, max_height });
    // An unchanged size means the image fits, so it is copied without a resampling pass that could
    // alter its pixels.
    if (size == Size { image.width(), image.height() })
        return image.copy();
    return resize(image, size.width, size.height, Resample::Lanczos);
}

// Both sizes need sides of at least one, since each is used as a divisor; contain checks this
// before calling. A 40 × 10 image in a 10 × 10 box has the wider ratio, so the width is 10 and the
// height 2.5, which rounds to the even 2.
Size contain_size(Size image, Size box)
{
    double ratio = static_cast<double>(image.width) / image.height;
    double box_ratio = static_cast<double>(box.width) / box.height;
    // nearbyint rounds a half to the even neighbour under the default rounding mode.
    if (ratio > box_ratio)
        return { box.width, std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(image.height) / image.width * box.width))) };
    if (ratio < box_ratio)
        return { std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(image.width) / image.height * box.height))), box.height };
    return box;
}

util::Result<Image> contain(const Image& image, int box_width, int box_height)
{
    if (image.empty() || box_width < 1 || box_height < 1)
        return util::Result<Image>::failure("An empty image or box cannot be fitted.");
    Size size = contain_size({ image.width(), image.height() }, { box_width, box_height });
    // Unlike thumbnail, this resamples even when the size is unchanged.
    return resize(image, size.width, size.height, Resample::Lanczos);
}

// Keeps one side of the image whole and shortens the other to the target's aspect. A 400 × 300
// image with a square target gives a 300 × 300 box, and a centre of 0.5 puts its left edge at 100
// × 0.5 = 50.
Box fit_box(Size image, Size target, double centre_x, double centre_y)
{
    double target_ratio = static_cast<double>(target.width) / target.height;
    int width = image.width, height = image.height;
    if (static_cast<double>(image.width) / image.height > target_ratio)
        width = std::clamp(static_cast<int>(std::lround(image.height * target_ratio)), 1, image.width);
    else
        height = std::clamp(static_cast<int>(std::lround(image.width / target_ratio)), 1, image.height);
    // Fractions outside 0 to 1 are pulled back so that the box cannot leave the image.
    centre_x = std::clamp(centre_x, 0.0, 1.0);
    centre_y = std::clamp(centre_y, 0.0, 1.0);
    // The cast drops the fraction, so an odd surplus of 5 at centre 0.5 leaves 2 pixels on the
    // left and 3 on the right.
    int left = static_cast<int>((image.width - width) * centre_x);
    int top = static_cast<int>((image.height - height) * centre_y);
    return { left, top, left + width, top + height };
}

util::Result<Image> fit(const Image& image, int width, int height, double centre_x, double centre_y)
{
    if (image.empty() || width < 1 || height < 1)
        return util::Result<Image>::failure("An empty image or size cannot be fitted.");
    if (image.width() == width && image.height() == height)
        return image.copy();
    if (auto started = detail::ensure_vips(); !started)
        return started.error();
    Box region = fit_box({ image.width(), image.height() }, { width, height }, centre_x, centre_y);
    try {
        // Cutting before resampling keeps pixels outside the region from bleeding into the
        // result's edges through the kernel.
        auto cut = detail::wrap(image).extract_area(region.left, region.top, region.width(), region.height());
        // This goes to vips even when the region is enlarged, whereas resize would use the
        // program's own Lanczos code there.
        return run_resample(std::move(cut), width, height, Resample::Lanczos);
    } catch (const vips::VError&) {
        return util::Result<Image>::failure(detail::vips_failure("The image could not be fitted"));
    }
}

} // namespace imaging
