#include "platform/print_job.hpp"
#include "platform/cups/connection.hpp"
#include "platform/private_temp.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// A queue that reports no paper (a raw queue has no driver to ask) is taken to hold A4 and to
// print it edge to edge: the page then carries the image over the whole sheet, and the device
// itself clips whatever it cannot reach.
constexpr int FALLBACK_MEDIA_WIDTH = 21000;
constexpr int FALLBACK_MEDIA_LENGTH = 29700;
// The resolution assumed when the queue reports none.
constexpr int FALLBACK_DPI = 600;

constexpr std::size_t SEND_CHUNK = 64 * 1024;

enum class State { Opened, Started, PageDrawn, Ended, Aborted };

util::Error errno_error(std::string what, int error = errno)
{
    return util::Error { std::move(what) + ": " + std::strerror(error), error, util::ErrorDomain::System };
}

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

// An unnamed file in our private folder for the encoded page: it vanishes with its descriptor.
util::Result<UniqueFd> open_spool_file()
{
    auto folder = private_temp_folder();
    if (!folder)
        return folder.error();
    UniqueFd fd(open(folder->c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd)
        return fd;
    // File systems without O_TMPFILE: an exclusive named file, unlinked at once.
    auto file = create_private_file(*folder, "kestrolane_page_", ".tmp");
    if (!file)
        return file.error();
    UniqueFd readable(open(file->path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    unlink(file->path.c_str());
    if (!readable)
        return errno_error("Cannot open the page file");
    return readable;
}

util::Status write_all(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno_error("Cannot write the page file");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace

struct PrintJob::Impl {
    std::string printer;
    cups::Http http;
    cups::Dest dest;
    cups::DestInfo info;
    PageGeometry geometry;
    std::string document_name;
    UniqueFd page;
    State state = State::Opened;
    int job_id = 0;

    // Cancels a job the server already holds, over a connection of its own: the job's connection
    // may be in the middle of a request that failed.
    void cancel_on_server(int id)
    {
        auto fresh = cups::connect_to_server();
        if (fresh)
            cupsCancelDestJob(fresh->get(), dest.get(), id);
    }

    util::Status submit()
    {
        cups_option_t* options = nullptr;
        int option_count = 0;
        // The page is already the size of the paper with the image where it belongs.
        option_count = cupsAddOption("print-scaling", "none", option_count, &options);

        int id = 0;
        ipp_status_t created = cupsCreateDestJob(http.get(), dest.get(), info.get(), &id, document_name.c_str(), option_count, options);
        cupsFreeOptions(option_count, options);
        if (created > IPP_STATUS_OK_EVENTS_COMPLETE || id <= 0) {
            std::string error = cups::last_error_text();
            if (id > 0)
                cancel_on_server(id);
            return util::Status::failure(error);
        }

        auto fail = [&](std::string error) {
            cancel_on_server(id);
            return util::Status::failure(std::move(error));
        };
        if (cupsStartDestDocument(http.get(), dest.get(), info.get(), id, document_name.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1)
            != HTTP_STATUS_CONTINUE)
            return fail(cups::last_error_text());
        if (lseek(page.get(), 0, SEEK_SET) != 0)
            return fail(errno_error("Cannot read the page file").message);
        std::array<char, SEND_CHUNK> buffer;
        for (;;) {
            ssize_t count = read(page.get(), buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return fail(errno_error("Cannot read the page file").message);
            if (count == 0)
                break;
            if (cupsWriteRequestData(http.get(), buffer.data(), static_cast<std::size_t>(count)) != HTTP_STATUS_CONTINUE)
                return fail(cups::last_error_text());
        }
        if (cupsFinishDestDocument(http.get(), dest.get(), info.get()) > IPP_STATUS_OK_EVENTS_COMPLETE)
            return fail(cups::last_error_text());
        job_id = id;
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

    auto file = open_spool_file();
    if (!file)
        return file.error();
    int fd = file->get();
    util::Status written = write_page_pdf(page, m_impl->geometry, place_on_page(m_impl->geometry, placement),
        [fd](std::span<const std::uint8_t> bytes) { return write_all(fd, bytes); });
    if (!written)
        return written;
    m_impl->page = std::move(*file);
    m_impl->state = State::PageDrawn;
    return {};
}

util::Status PrintJob::end()
{
    if (!m_impl || m_impl->state != State::PageDrawn)
        return util::Status::failure(m_impl && m_impl->state == State::Started ? "The print job has no page."
                                                                               : "The print job has not been started.");
    util::Status submitted = m_impl->submit();
    m_impl->page.reset();
    m_impl->state = submitted ? State::Ended : State::Aborted;
    return submitted;
}

void PrintJob::abort()
{
    if (!m_impl || m_impl->state == State::Ended || m_impl->state == State::Aborted)
        return;
    // Nothing has reached the server before end(), so dropping the page file is all there is to undo.
    m_impl->page.reset();
    m_impl->state = State::Aborted;
}

} // namespace platform
