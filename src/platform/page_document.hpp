#pragma once
// The page of a print job as the document we hand to the print system: a one-page PDF the size of
// the paper, with the page image placed on the printable area as a device context would place it.
// What is ours here is the placement; the document is written by the imaging layer.
#include "imaging/byte_sink.hpp"
#include "imaging/image.hpp"
#include "imaging/pdf_writer.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <functional>
#include <span>

namespace platform {

// A rectangle in device pixels, relative to the top-left corner of the printable area.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The printable area of a printer's default paper, in device pixels at its resolution.
struct PrintableArea {
    int width = 0;
    int height = 0;
    int dpi_x = 0;
    int dpi_y = 0;
};

// Where draw_page puts the page image.
class Placement {
public:
    // Over the whole printable area, proportions not kept.
    static Placement stretch() { return Placement(); }
    // Into a box of the printable area, in device pixels.
    static Placement at(PixelRect box) { return Placement(box); }
    // A box of the given device-pixel size centred on the printable area.
    static Placement centred(int width, int height) { return Placement(PixelRect { 0, 0, width, height }, true); }

    // The box in device pixels for a printable area.
    PixelRect box_on(const PrintableArea& area) const;

private:
    Placement() = default;
    explicit Placement(PixelRect box, bool centred = false) : m_box(box), m_stretch(false), m_centred(centred) {}

    PixelRect m_box;
    bool m_stretch = true;
    bool m_centred = false;
};

// The paper and its printable area, as the print system reports them.
struct PageGeometry {
    // Paper size and hardware margins in hundredths of a millimetre (the print system's unit).
    int media_width = 0;
    int media_length = 0;
    int margin_left = 0;
    int margin_right = 0;
    int margin_top = 0;
    int margin_bottom = 0;
    int dpi_x = 600;
    int dpi_y = 600;

    PrintableArea printable_area() const;
};

// A rectangle on a PDF page, in points, origin at the bottom-left corner of the paper.
using PdfRect = imaging::PdfRect;

// Where a placement lands on the paper, in PDF points.
PdfRect place_on_page(const PageGeometry& geometry, const Placement& placement);

using ByteSink = imaging::ByteSink;

// Writes a one-page PDF the size of the paper with `image` drawn into `rect`, as a JPEG, piece by
// piece to `sink`, through the imaging layer's one-page writer (imaging/pdf_writer.hpp): only the
// JPEG (a few MB for a 600-dpi page) is held in memory, and RGBA is laid on white as in every PDF
// the program makes.
util::Status write_page_pdf(const imaging::Image& image, const PageGeometry& geometry, const PdfRect& rect,
    const ByteSink& sink);

} // namespace platform
