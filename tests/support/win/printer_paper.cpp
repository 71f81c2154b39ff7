/*
 * Reads a printer's resolution and page geometry from a device context and converts them to
 * millimetres at once, so boxes can later be mapped by arithmetic alone, with no device context
 * kept open.
 */
#include "win/printer_paper.hpp"

#include "platform/win/unicode.hpp"

#include <windows.h>

namespace testing_support {
namespace {

constexpr double MM_PER_INCH = 25.4;

} // namespace

std::optional<PrinterPaper> PrinterPaper::of(const std::string& printer)
{
    HDC dc = CreateDCW(L"WINSPOOL", platform::win::widen(printer).c_str(), nullptr, nullptr);
    if (!dc)
        return std::nullopt;
    PrinterPaper paper;
    paper.dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
    paper.dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
    if (paper.dpi_x > 0 && paper.dpi_y > 0) {
        // The driver reports these in device pixels: at 600 dpi an offset of 100 becomes 100 *
        // 25.4 / 600, about 4.23 mm.
        paper.offset_left = GetDeviceCaps(dc, PHYSICALOFFSETX) * MM_PER_INCH / paper.dpi_x;
        paper.offset_top = GetDeviceCaps(dc, PHYSICALOFFSETY) * MM_PER_INCH / paper.dpi_y;
        paper.width = GetDeviceCaps(dc, PHYSICALWIDTH) * MM_PER_INCH / paper.dpi_x;
        paper.height = GetDeviceCaps(dc, PHYSICALHEIGHT) * MM_PER_INCH / paper.dpi_y;
    }
    DeleteDC(dc);
    if (paper.dpi_x <= 0 || paper.dpi_y <= 0)
        return std::nullopt;
    return paper;
}

InkBox PrinterPaper::on_paper(double x, double y, double width, double height) const
{
    double mm_x = MM_PER_INCH / dpi_x, mm_y = MM_PER_INCH / dpi_y;
    // The last two values are the right and bottom edges, not a size.
    return { offset_left + x * mm_x, offset_top + y * mm_y, offset_left + (x + width) * mm_x, offset_top + (y + height) * mm_y };
}

} // namespace testing_support
