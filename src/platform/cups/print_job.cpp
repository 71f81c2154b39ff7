#include "platform/print_job.hpp"
#include "platform/cups/connection.hpp"

namespace platform {

namespace {

// A queue that reports no paper (a raw queue has no driver to ask) is taken to hold A4 and to
// print it edge to edge: the page then carries the image over the whole sheet, and the device
// itself clips whatever it cannot reach.
constexpr int FALLBACK_MEDIA_WIDTH = 21000;
constexpr int FALLBACK_MEDIA_LENGTH = 29700;
// The resolution assumed when the queue reports none.
constexpr int FALLBACK_DPI = 600;

enum class State { Opened, Started, PageDrawn, Ended, Aborted };

PageGeometry query_geometry(http_t* http, cups_dest_t* dest, cups_dinfo_t* info)
{
    PageGeometry geometry;
    cups_size_t size {};
    if (cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size) && size.width > 0 && size.length > 0) {
        geometry.media_width = size.width;
        geometry.media_length = size.length;
        geometry.margin_left = size.left;
        geometry.margin_right = size.right;
        geometry.margin_top = size.top;
        geometry.margin_bottom = size.bottom;
    } else {
        geometry.media_width = FALLBACK_MEDIA_WIDTH;
        geometry.media_length = FALLBACK_MEDIA_LENGTH;
    }
    geometry.dpi_x = geometry.dpi_y = FALLBACK_DPI;
    if (ipp_attribute_t* resolution = cupsFindDestDefault(http, dest, info, "printer-resolution")) {
        ipp_res_t units = IPP_RES_PER_INCH;
        int y = 0;
        int x = ippGetResolution(resolution, 0, &y, &units);
        if (units == IPP_RES_PER_CM) {
            x = static_cast<int>(x * 2.54 + 0.5);
            y = static_cast<int>(y * 2.54 + 0.5);
        }
        if (x > 0 && y > 0) {
            geometry.dpi_x = x;
            geometry.dpi_y = y;
        }
    }
    return geometry;
}

} // namespace

// The page goes to the server as it is encoded: the job is created and its one document started
// when the page is drawn, the PDF written into the request piece by piece, and the document
// finished by end(). No copy of the page is written to disk on the way; the server holds the job
// until its document is finished, so a job dropped before end() never prints.
struct PrintJob::Impl {
    std::string printer;
    cups::Http http;
    cups::Dest dest;
    cups::DestInfo info;
    PageGeometry geometry;
    std::string document_name;
    State state = State::Opened;
    int pending_id = 0; // the job whose document is being sent
    int job_id = 0;

    // Cancels a job the server already holds and drops it from the queue's history, over a
    // connection of its own: the job's connection may be in the middle of a request that failed.
    void withdraw(int id)
    {
        http.reset();
        auto fresh = cups::connect_to_server();
        if (fresh)
            cupsCancelJob2(fresh->get(), dest.get()->name, id, 1);
    }

    util::Status withdraw_with(std::string error)
    {
        if (pending_id > 0)
            withdraw(pending_id);
        pending_id = 0;
        state = State::Aborted;
        return util::Status::failure(std::move(error));
    }

    util::Status begin_document()
    {
        cups_option_t* options = nullptr;
        int option_count = 0;
        // The page is already the size of the paper with the image where it belongs.
        option_count = cupsAddOption("print-scaling", "none", option_count, &options);
        int id = 0;
        ipp_status_t created = cupsCreateDestJob(http.get(), dest.get(), info.get(), &id, document_name.c_str(), option_count, options);
        cupsFreeOptions(option_count, options);
        pending_id = id;
        if (created > IPP_STATUS_OK_EVENTS_COMPLETE || id <= 0)
            return withdraw_with(cups::last_error_text());
        if (cupsStartDestDocument(http.get(), dest.get(), info.get(), id, document_name.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1)
            != HTTP_STATUS_CONTINUE)
            return withdraw_with(cups::last_error_text());
        return {};
    }

    util::Status send(std::span<const std::uint8_t> bytes)
    {
        if (cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size()) != HTTP_STATUS_CONTINUE)
            return util::Status::failure("Cannot send the page to the print server: " + cups::last_error_text());
        return {};
    }

    util::Status finish_document()
    {
        if (cupsFinishDestDocument(http.get(), dest.get(), info.get()) > IPP_STATUS_OK_EVENTS_COMPLETE)
            return withdraw_with(cups::last_error_text());
        job_id = pending_id;
        pending_id = 0;
        state = State::Ended;
        return {};
    }
};

PrintJob::PrintJob(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
PrintJob::PrintJob(PrintJob&&) noexcept = default;
PrintJob& PrintJob::operator=(PrintJob&& other) noexcept
{
    if (this != &other) {
        abort();
        m_impl = std::move(other.m_impl);
    }
    return *this;
}
PrintJob::~PrintJob() { abort(); }

util::Result<PrintJob> PrintJob::open(std::string_view printer_name)
{
    if (printer_name.empty())
        return util::Result<PrintJob>::failure("No printer is named.");
    auto impl = std::make_unique<Impl>();
    impl->printer = std::string(printer_name);
    auto http = cups::connect_to_server();
    if (!http)
        return http.error();
    impl->http = std::move(*http);
    impl->dest.reset(cupsGetNamedDest(impl->http.get(), impl->printer.c_str(), nullptr));
    if (!impl->dest)
        return util::Result<PrintJob>::failure(cups::last_error_text());
    impl->info.reset(cupsCopyDestInfo(impl->http.get(), impl->dest.get()));
    if (!impl->info)
        return util::Result<PrintJob>::failure(cups::last_error_text());
    impl->geometry = query_geometry(impl->http.get(), impl->dest.get(), impl->info.get());
    return PrintJob(std::move(impl));
}

PrintableArea PrintJob::printable_area() const { return m_impl->geometry.printable_area(); }

int PrintJob::job_id() const { return m_impl ? m_impl->job_id : 0; }

util::Status PrintJob::start(std::string_view document_name)
{
    if (!m_impl || m_impl->state != State::Opened)
        return util::Status::failure("The print job has already been started.");
    m_impl->document_name = std::string(document_name);
    m_impl->state = State::Started;
    return {};
}

util::Status PrintJob::draw_page(const imaging::Image& page, const Placement& placement)
{
    if (!m_impl || m_impl->state != State::Started)
        return util::Status::failure(m_impl && m_impl->state == State::PageDrawn ? "A print job holds one page only."
                                                                                 : "The print job has not been started.");
    PrintableArea area = printable_area();
    PixelRect box = placement.box_on(area);
    if (box.width <= 0 || box.height <= 0)
        return util::Status::failure("The page has no room on the printable area.");

    if (util::Status begun = m_impl->begin_document(); !begun)
        return begun;
    Impl& impl = *m_impl;
    util::Status written = write_page_pdf(page, impl.geometry, place_on_page(impl.geometry, placement),
        [&impl](std::span<const std::uint8_t> bytes) { return impl.send(bytes); });
    if (!written)
        return impl.withdraw_with(written.message());
    impl.state = State::PageDrawn;
    return {};
}

util::Status PrintJob::end()
{
    if (!m_impl || m_impl->state != State::PageDrawn)
        return util::Status::failure(m_impl && m_impl->state == State::Started ? "The print job has no page."
                                                                               : "The print job has not been started.");
    return m_impl->finish_document();
}

void PrintJob::abort()
{
    if (!m_impl || m_impl->state == State::Ended || m_impl->state == State::Aborted)
        return;
    // A page already sent waits on the server for its document to be finished: withdrawn, it never prints.
    (void)m_impl->withdraw_with("The print job was aborted.");
}

} // namespace platform
