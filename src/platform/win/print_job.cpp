#include "platform/print_job.hpp"
#include "platform/win/errors.hpp"
#include "platform/win/unicode.hpp"

#include <algorithm>
#include <new>
#include <vector>
#include <windows.h>
#include <winspool.h>

namespace platform {

namespace {

// The page goes to the device in bands of rows, so that only one band of it is ever held twice
// (a 600-dpi A4 page is over 100 MB; one band of it a few MB).
constexpr int BAND_ROWS = 256;
// A band that is shrunk must still cover whole device rows; a strong reduction takes more rows per band.
constexpr int MIN_DEVICE_ROWS_PER_BAND = 16;

enum class State { Opened, Started, PageDrawn, Ended, Aborted };

// A device-independent bitmap header, with the grey ramp that an 8-bit grey page needs.
struct BitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

// One band of the page as a top-down DIB: grey as it is, RGB as BGR, RGBA laid on white; rows
// padded to whole 32-bit words as GDI expects.
class Band {
public:
    Band(const imaging::Image& page, int rows)
        : m_page(page)
        , m_channels(page.mode() == imaging::Mode::L ? 1 : 3)
        , m_stride((page.width() * m_channels + 3) & ~3)
        , m_pixels(static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(rows))
    {
        m_info.header.biSize = sizeof(BITMAPINFOHEADER);
        m_info.header.biWidth = page.width();
        m_info.header.biPlanes = 1;
        m_info.header.biBitCount = static_cast<WORD>(m_channels * 8);
        m_info.header.biCompression = BI_RGB;
        if (m_channels == 1) {
            m_info.header.biClrUsed = 256;
            for (int i = 0; i < 256; ++i)
                m_info.colours[i] = RGBQUAD { static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0 };
        }
    }

    // Fills the band with the page's rows [first, first + count).
    void fill(int first, int count)
    {
        m_info.header.biHeight = -count; // negative: top-down, as the page is stored
        for (int y = 0; y < count; ++y) {
            const std::uint8_t* source = m_page.row(first + y);
            std::uint8_t* target = m_pixels.data() + static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(y);
            switch (m_page.mode()) {
            case imaging::Mode::L:
                std::copy(source, source + m_page.width(), target);
                break;
            case imaging::Mode::RGB:
                for (int x = 0; x < m_page.width(); ++x, source += 3, target += 3) {
                    target[0] = source[2];
                    target[1] = source[1];
                    target[2] = source[0];
                }
                break;
            case imaging::Mode::RGBA:
                for (int x = 0; x < m_page.width(); ++x, source += 4, target += 3) {
                    unsigned alpha = source[3];
                    for (int c = 0; c < 3; ++c)
                        target[2 - c] = static_cast<std::uint8_t>((source[c] * alpha + 255u * (255u - alpha) + 127u) / 255u);
                }
                break;
            }
        }
    }

    const void* bits() const { return m_pixels.data(); }
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(&m_info); }

private:
    const imaging::Image& m_page;
    int m_channels;
    int m_stride;
    std::vector<std::uint8_t> m_pixels;
    BitmapInfo m_info {};
};

} // namespace

struct PrintJob::Impl {
    std::string printer;
    HDC dc = nullptr;
    PrintableArea area;
    State state = State::Opened;
    int spooler_id = 0;
    int job_id = 0;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl()
    {
        if (dc)
            DeleteDC(dc);
    }

    // The spooler removes the document it was given so far; nothing of it is printed.
    void drop()
    {
        if (state == State::Started || state == State::PageDrawn)
            AbortDoc(dc);
        state = State::Aborted;
    }

    // A failed step takes the whole document back out of the queue.
    util::Status fail(const std::string& what, DWORD error)
    {
        drop();
        return util::Status(win::system_error(what + " on " + printer, error));
    }

    util::Status draw(const imaging::Image& page, const PixelRect& box)
    {
        // Shrunk pages are averaged, not decimated; the brush origin must be set after the mode.
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        const int height = page.height();
        const int rows = std::max(BAND_ROWS, (height + box.height - 1) / box.height * MIN_DEVICE_ROWS_PER_BAND);
        Band band(page, std::min(rows, height));
        for (int first = 0; first < height; first += rows) {
            int count = std::min(rows, height - first);
            // Each band's device rows end where the next band's begin, so the page has no seams.
            int top = box.y + static_cast<int>(static_cast<long long>(first) * box.height / height);
            int bottom = box.y + static_cast<int>(static_cast<long long>(first + count) * box.height / height);
            if (bottom == top)
                continue;
            band.fill(first, count);
            int drawn = StretchDIBits(dc, box.x, top, box.width, bottom - top, 0, 0, page.width(), count, band.bits(), band.info(),
                DIB_RGB_COLORS, SRCCOPY);
            if (drawn == 0 || drawn == static_cast<int>(GDI_ERROR))
                return fail("Cannot draw the page", GetLastError());
        }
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
    std::wstring name = win::widen(printer_name);
    // The spooler names an unknown printer in its own words; CreateDCW alone often gives none.
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
        DWORD error = GetLastError();
        return util::Result<PrintJob>(util::Error { win::system_words(error), static_cast<int>(error) });
    }
    ClosePrinter(printer);

    auto impl = std::make_unique<Impl>();
    impl->printer = std::string(printer_name);
    // No settings of our own: the device context takes this user's preferences for the printer,
    // the ones its own dialog sets.
    impl->dc = CreateDCW(L"WINSPOOL", name.c_str(), nullptr, nullptr);
    if (!impl->dc)
        return win::system_error("Cannot open the printer " + impl->printer, GetLastError());
    // Device coordinates start at the printable area's top-left corner, which is where our
    // rectangles start too; the physical offsets of that corner on the paper are the device's
    // business, so the page lands where it would on any other print system.
    impl->area = PrintableArea {
        GetDeviceCaps(impl->dc, HORZRES),
        GetDeviceCaps(impl->dc, VERTRES),
        GetDeviceCaps(impl->dc, LOGPIXELSX),
        GetDeviceCaps(impl->dc, LOGPIXELSY),
    };
    if (impl->area.width <= 0 || impl->area.height <= 0)
        return util::Result<PrintJob>::failure("The printer " + impl->printer + " reports no printable area.");
    return PrintJob(std::move(impl));
}

PrintableArea PrintJob::printable_area() const { return m_impl->area; }

int PrintJob::job_id() const { return m_impl ? m_impl->job_id : 0; }

util::Status PrintJob::start(std::string_view document_name)
{
    if (!m_impl || m_impl->state != State::Opened)
        return util::Status::failure("The print job has already been started.");
    std::wstring name = win::widen(document_name);
    DOCINFOW info {};
    info.cbSize = sizeof info;
    info.lpszDocName = name.c_str();
    int id = StartDocW(m_impl->dc, &info);
    if (id <= 0)
        return m_impl->fail("Cannot start the document", GetLastError());
    m_impl->spooler_id = id;
    m_impl->state = State::Started;
    return {};
}

util::Status PrintJob::draw_page(const imaging::Image& page, const Placement& placement)
{
    if (!m_impl || m_impl->state != State::Started)
        return util::Status::failure(m_impl && m_impl->state == State::PageDrawn ? "A print job holds one page only."
                                                                                 : "The print job has not been started.");
    if (page.empty())
        return util::Status::failure("The page image is empty.");
    PixelRect box = placement.box_on(m_impl->area);
    if (box.width <= 0 || box.height <= 0)
        return util::Status::failure("The page has no room on the printable area.");
    if (StartPage(m_impl->dc) <= 0)
        return m_impl->fail("Cannot start the page", GetLastError());
    try {
        if (util::Status drawn = m_impl->draw(page, box); !drawn)
            return drawn;
    } catch (const std::bad_alloc&) {
        m_impl->drop();
        return util::Status::failure("Not enough memory to print the page.");
    }
    if (EndPage(m_impl->dc) <= 0)
        return m_impl->fail("Cannot finish the page", GetLastError());
    m_impl->state = State::PageDrawn;
    return {};
}

util::Status PrintJob::end()
{
    if (!m_impl || m_impl->state != State::PageDrawn)
        return util::Status::failure(m_impl && m_impl->state == State::Started ? "The print job has no page."
                                                                               : "The print job has not been started.");
    if (EndDoc(m_impl->dc) <= 0)
        return m_impl->fail("Cannot hand the document over", GetLastError());
    m_impl->state = State::Ended;
    m_impl->job_id = m_impl->spooler_id;
    return {};
}

void PrintJob::abort()
{
    if (m_impl && m_impl->state != State::Ended)
        m_impl->drop();
}

} // namespace platform
