#pragma once
// One print job on a named printer, used the way a printer device context is used: ask for the
// printable area, start a document, draw one page image, end. Nothing is printed before end(); a job
// that is aborted, fails or is dropped without end() leaves no job behind. The page is handed to the
// print system as it is encoded, without a copy of it on disk (the print server or the spooler
// holds the job until end() completes it).
#include "imaging/image.hpp"
#include "platform/page_document.hpp"
#include "util/result.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class PrintJob {
public:
    // Opens the printer `printer_name`; an unknown printer gives the print system's error text.
    static util::Result<PrintJob> open(std::string_view printer_name);

    PrintJob(PrintJob&&) noexcept;
    PrintJob& operator=(PrintJob&&) noexcept;
    ~PrintJob(); // aborts a job that was not ended

    // The printable area of the printer's default paper in device pixels (paper size less the
    // hardware margins, at the printer's resolution).
    PrintableArea printable_area() const;

    // Begins the document; its name is the job's name in the print queue.
    util::Status start(std::string_view document_name);
    // Draws the one page of the document (L, RGB or RGBA), placed as asked; a failure ends the job.
    util::Status draw_page(const imaging::Image& page, const Placement& placement);
    // Hands the document to the printer. On failure nothing stays queued.
    util::Status end();
    // Drops the document; nothing is printed.
    void abort();

    // The print system's id of the submitted job, 0 before end() succeeded.
    int job_id() const;

    struct Impl;

private:
    explicit PrintJob(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
