#pragma once
// Where a box of a printer's device pixels lands on its paper, from what the printer's device
// context says of itself: its resolution and the printable area's corner on the paper.
#include "platform/page_document.hpp"
#include "print_spool.hpp"

#include <optional>
#include <string>

namespace testing_support {

struct PrinterPaper {
    int dpi_x = 0, dpi_y = 0;
    double offset_left = 0, offset_top = 0; // the printable area's corner, in mm from the paper's
    double width = 0, height = 0;           // the paper, in mm

    // nullopt when no device context can be made for the printer.
    static std::optional<PrinterPaper> of(const std::string& printer);

    // A box of device pixels from the printable area's corner, in mm on the paper; a box of a page
    // scaled onto the device lies on fractions of its pixels.
    InkBox on_paper(double x, double y, double width, double height) const;
    InkBox on_paper(const platform::PixelRect& box) const { return on_paper(box.x, box.y, box.width, box.height); }
};

} // namespace testing_support
