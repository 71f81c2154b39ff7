#pragma once
// The last step of every print sheet: the finished page image goes to the configured printer, to a
// PDF file the operator names (when the printer's name holds "PDF" in any letter case), or, where
// print jobs are unavailable, through a private temporary PDF printed by the shell and shredded
// after a delay. Every outcome is told in a message box over the sheet's window.
#include "imaging/image.hpp"
#include "imaging/pdf_writer.hpp"
#include "platform/page_document.hpp"
#include "print_studio/temp_print_files.hpp"
#include "tk/toplevel.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kestrolane {

// What the engine takes from the module that opened the sheet: the document information of the
// PDFs it writes (the main window's multi sheet names itself, the workspaces' sheets write none),
// whether print jobs are possible, and how long a shell print file lives.
struct PrintHost {
    imaging::PdfInfo pdf_info;
    // Unset, the print system is asked at each print: a sheet opened while the print server was down
    // prints on the configured printer once the server is back, rather than through the shell on
    // whatever printer is the default while its message names the configured one.
    std::optional<bool> printer_support;
    std::chrono::milliseconds shred_delay = SHRED_DELAY;
};

// The PDF resolution of every page image the engine writes.
inline constexpr double PAGE_DPI = 600;
inline constexpr const char* PRINT_NOW_TEXT = "🖨️ PRINT NOW";
inline constexpr const char* SPOOLING_TEXT = "SPOOLING TO PRINTER...";
inline constexpr const char* SPOOLER_DOCUMENT_NAME = "Kestrolane Secure Print";

// A page as a sheet hands it to the engine: composed already, or drawn as it is written. A drawn
// page goes into a PDF band by band, so that saving it never holds the whole 600-dpi page; a print
// job takes it whole, composed on `blank` when that is a white page of its size (made ready ahead).
class PrintPage {
public:
    explicit PrintPage(imaging::Image composed);
    explicit PrintPage(imaging::BandSource bands, imaging::Image blank = {});

    int width() const;
    int height() const;
    // The PDF of the page, handed to `sink`.
    util::Status write_pdf(const imaging::PdfOptions& options, const imaging::ByteSink& sink) const;
    // That PDF written to `path` through a temporary file beside it.
    util::Status save_pdf(const std::string& path, const imaging::PdfOptions& options) const;
    // The whole page; taken once (the page is released with it). Fails when memory runs out.
    util::Result<imaging::Image> take_whole();

private:
    imaging::Image m_image;
    std::optional<imaging::BandSource> m_bands;
};

class SecurePrintEngine {
public:
    // Runs the whole job before it returns. The page passes to the engine and is released when the
    // job ends. Closes `win` after a saved PDF and after a job that reached the print system; gives
    // `print_btn` back after a failure; leaves both alone when no printer is configured or the save
    // dialog is cancelled.
    static void execute_print(const tk::Toplevel& win, const tk::Button& print_btn, PrintPage final_img, const PrintHost& host);
};

// Whether the configured printer means "save as PDF": "PDF" anywhere in its upper-cased name.
bool is_pdf_printer(std::string_view printer_name);

// Where a page of `page_w` × `page_h` pixels at PAGE_DPI goes on the printable area: at its own
// physical size from the area's top-left corner, shrunk (proportions kept) only when it does not fit.
platform::PixelRect page_box_on(const platform::PrintableArea& area, int page_w, int page_h);

} // namespace kestrolane
