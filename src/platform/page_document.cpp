#include "platform/page_document.hpp"

#include "imaging/pdf_writer.hpp"

#include <cmath>

namespace platform {

namespace {

constexpr double POINTS_PER_INCH = 72.0;
constexpr double HUNDREDTH_MM_PER_INCH = 2540.0;
// The page travels as a JPEG: a 600-dpi page compresses in a fraction of the time deflate needs for
// its raw pixels, and at this quality the print is indistinguishable from the original.
constexpr int PAGE_JPEG_QUALITY = 95;

double to_points(int hundredth_mm) { return hundredth_mm * POINTS_PER_INCH / HUNDREDTH_MM_PER_INCH; }

int to_pixels(int hundredth_mm, int dpi) { return static_cast<int>(std::lround(hundredth_mm * static_cast<double>(dpi) / HUNDREDTH_MM_PER_INCH)); }

} // namespace

PrintableArea PageGeometry::printable_area() const
{
    return PrintableArea {
        to_pixels(media_width - margin_left - margin_right, dpi_x),
        to_pixels(media_length - margin_top - margin_bottom, dpi_y),
        dpi_x,
        dpi_y,
    };
}

PdfRect place_on_page(const PageGeometry& geometry, const Placement& placement)
{
    PixelRect box = placement.box_on(geometry.printable_area());
    double x_scale = POINTS_PER_INCH / geometry.dpi_x;
    double y_scale = POINTS_PER_INCH / geometry.dpi_y;
    double top = to_points(geometry.margin_top) + box.y * y_scale;
    double height = box.height * y_scale;
    return PdfRect {
        to_points(geometry.margin_left) + box.x * x_scale,
        to_points(geometry.media_length) - top - height,
        box.width * x_scale,
        height,
    };
}

util::Status write_page_pdf(const imaging::Image& image, const PageGeometry& geometry, const PdfRect& rect,
    const ByteSink& sink)
{
    if (image.empty())
        return util::Status::failure("The page image is empty.");
    if (geometry.media_width <= 0 || geometry.media_length <= 0)
        return util::Status::failure("The paper has no size.");
    if (!(rect.width > 0 && rect.height > 0))
        return util::Status::failure("The page image has no room on the paper.");
    // The document itself is the imaging layer's one-page writer; only the paper and the place of
    // the image on it are ours.
    imaging::PdfOptions options;
    options.jpeg_quality = PAGE_JPEG_QUALITY;
    options.placement = imaging::PdfPlacement { .page_width = to_points(geometry.media_width), .page_height = to_points(geometry.media_length), .image = rect };
    return imaging::write_pdf(image, options, sink);
}

} // namespace platform
