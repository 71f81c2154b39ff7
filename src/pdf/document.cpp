/*
 * Opens PDFs from a path or from memory through the kl_pdf shim and renders single pages to RGB
 * images. Both ways in end in finish_open, which deals with the password, counts the pages and
 * hands the raw handle to a move-only Document that closes it. A Document may start out locked
 * with a page count of 0, so page_size and render refuse every index until unlock succeeds.
 * Failures come back as util::Error values whose domain and code open_failure and render_failure
 * turn back into enums.
 */
#include "pdf/document.hpp"

#include "pdf/mupdf_shim.h"
#include "platform/files.hpp"
#include "util/path_text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace pdf {

namespace {

using Message = std::array<char, 512>;

// The enum value travels as a plain int beside the PdfOpen domain; open_failure needs both to
// recover it.
util::Error open_error(OpenFailure failure, std::string message)
{
    return util::Error { std::move(message), static_cast<int>(failure), util::ErrorDomain::PdfOpen };
}

util::Error render_error(RenderFailure failure, std::string message)
{
    return util::Error { std::move(message), static_cast<int>(failure), util::ErrorDomain::PdfRender };
}

// "5 seconds", "0.2 seconds".
std::string seconds_text(std::chrono::milliseconds time)
{
    std::ostringstream text;
    // Durations compare across units, so 1000 ms equals one second and gives "1 second", while
    // 1500 ms gives "1.5 seconds".
    text << static_cast<double>(time.count()) / 1000.0 << (time == std::chrono::seconds(1) ? " second" : " seconds");
    return text.str();
}

// Indexes count from 0 but messages count from 1, so index 0 reads "page 1".
std::string page_name(int index)
{
    return "page " + std::to_string(index + 1);
}

util::Error damaged_page(int index, const Message& message)
{
    return render_error(RenderFailure::DamagedContent, "The file is damaged or incomplete: " + page_name(index)
            + " could not be read (" + message.data() + ").");
}

util::Error too_much_content(int index, const Message& message)
{
    return render_error(RenderFailure::TooMuchContent, "The page is too large to render: " + page_name(index)
            + " draws from more content than a document page holds (" + message.data() + ").");
}

// Opens the file ourselves so that a missing file, a folder or a permission problem is told apart from
// a damaged PDF, and so that what we checked is the file MuPDF reads.
util::Result<FILE*> open_regular_file(const std::filesystem::path& path)
{
    // Opened without blocking, so a named pipe chosen by mistake is refused at once, not waited on.
    platform::ReadableFile opened = platform::open_for_reading(util::utf8_of(path));
    // Tested before the general failure below so that these two faults get their own wording
    // instead of the platform's reason.
    if (opened.fault == platform::ReadFault::Folder || opened.fault == platform::ReadFault::NotRegular)
        return open_error(OpenFailure::Unreadable, "Cannot read the file: it is not a regular file.");
    if (!opened)
        return open_error(OpenFailure::Unreadable, "Cannot read the file: " + opened.reason + ".");
    // The descriptor is moved into the stream, so `opened` must not be used for reading after
    // this.
    FILE* file = platform::into_stream(std::move(opened.fd));
    if (!file)
        return open_error(OpenFailure::Unreadable, std::string("Cannot read the file: ") + std::strerror(errno) + ".");
    return file;
}

// Shared by opening, authenticating and counting pages. Callers handle success, and a wrong
// password where it can occur, beforehand; every status left except out of memory is reported as
// Damaged.
util::Error opening_failed(int status, const Message& message)
{
    if (status == KL_PDF_OUT_OF_MEMORY)
        return open_error(OpenFailure::OutOfMemory, "Reading the document needs more memory than allowed.");
    return open_error(OpenFailure::Damaged, std::string("The file is not a PDF or is damaged (") + message.data() + ").");
}

} // namespace

// Gives nothing for an error of another domain or a code outside the enum's range. The range check
// names PasswordRequired and OutOfMemory as the ends, so an enumerator added beyond either must
// move the bound too.
std::optional<OpenFailure> open_failure(const util::Error& error)
{
    auto code = error.code_in(util::ErrorDomain::PdfOpen);
    if (!code || *code < static_cast<int>(OpenFailure::PasswordRequired) || *code > static_cast<int>(OpenFailure::OutOfMemory))
        return std::nullopt;
    return static_cast<OpenFailure>(*code);
}

// Works as open_failure does, with DamagedContent and TooMuchContent as the ends of the accepted
// range.
std::optional<RenderFailure> render_failure(const util::Error& error)
{
    auto code = error.code_in(util::ErrorDomain::PdfRender);
    if (!code || *code < static_cast<int>(RenderFailure::DamagedContent) || *code > static_cast<int>(RenderFailure::TooMuchContent))
        return std::nullopt;
    return static_cast<RenderFailure>(*code);
}

// Rounds up so that a partly covered last column or row still gets a pixel: 595.3 by 841.9 at
// scale 2 is 1190.6 by 1683.8, giving 1191 by 1684. The 64-bit result lets render compare large
// sizes with its limits before narrowing them to int.
PixelSize render_size(PageSize size, double scale)
{
    return { static_cast<std::int64_t>(std::ceil(size.width * scale)),
        static_cast<std::int64_t>(std::ceil(size.height * scale)) };
}

util::Result<Document> Document::open(const std::filesystem::path& path, std::optional<std::string_view> password,
    const Limits& limits)
{
    return open_path(path, password, limits, WhenLocked::Fail);
}

// A protected file succeeds here and waits for unlock; an unprotected one comes back ready to use,
// just as from open.
util::Result<Document> Document::open_locked(const std::filesystem::path& path, const Limits& limits)
{
    return open_path(path, std::nullopt, limits, WhenLocked::KeepLocked);
}

util::Result<Document> Document::open_path(const std::filesystem::path& path, std::optional<std::string_view> password,
    const Limits& limits, WhenLocked when_locked)
{
    auto file = open_regular_file(path);
    if (!file)
        return file.error();
    kl_pdf* handle = nullptr;
    // Zeroed, so the text is an empty string if the call writes no message.
    Message message {};
    int status = kl_pdf_open_file(*file, limits.max_library_memory, &handle, message.data(), message.size());
    if (status != KL_PDF_OK)
        return opening_failed(status, message);
    return finish_open(handle, password, limits, when_locked);
}

util::Result<Document> Document::open(std::span<const std::uint8_t> bytes, std::optional<std::string_view> password,
    const Limits& limits)
{
    kl_pdf* handle = nullptr;
    Message message {};
    int status = kl_pdf_open_memory(bytes.data(), bytes.size(), limits.max_library_memory, &handle, message.data(),
        message.size());
    if (status != KL_PDF_OK)
        return opening_failed(status, message);
    return finish_open(handle, password, limits);
}

namespace {

// Tries `password` on a locked handle; the handle stays open whatever the outcome.
util::Status try_password(kl_pdf* handle, std::string_view password)
{
    // A NUL would cut the password short in C; no such password can be typed, so it is simply wrong.
    if (password.find('\0') != std::string_view::npos)
        return open_error(OpenFailure::WrongPassword, "The password is incorrect.");
    Message message {};
    // A string_view need not end in a NUL, hence the temporary std::string, which lives until the
    // call returns.
    int status = kl_pdf_authenticate(handle, std::string(password).c_str(), message.data(), message.size());
    if (status == KL_PDF_WRONG_PASSWORD)
        return open_error(OpenFailure::WrongPassword, "The password is incorrect.");
    if (status != KL_PDF_OK)
        return opening_failed(status, message);
    return {};
}

} // namespace

// Takes the raw handle because finish_open needs the count before a Document exists. It never
// closes the handle on failure; both callers do that.
util::Result<int> Document::count_pages(kl_pdf* handle, const Limits& limits)
{
    Message message {};
    int count = 0;
    int status = kl_pdf_count_pages(handle, &count, message.data(), message.size());
    if (status != KL_PDF_OK)
        return opening_failed(status, message);
    if (count <= 0)
        return open_error(OpenFailure::NoPages, "The document has no pages.");
    if (count > limits.max_pages)
        return open_error(OpenFailure::TooManyPages,
            "The document has " + std::to_string(count) + " pages; at most " + std::to_string(limits.max_pages)
                + " can be opened.");
    return count;
}

// Unlocks the freshly opened `handle` if it needs it (or keeps it locked, as asked), counts its pages, and
// hands it to a Document; on every failure the handle is closed here.
util::Result<Document> Document::finish_open(kl_pdf* handle, std::optional<std::string_view> password,
    const Limits& limits, WhenLocked when_locked)
{
    // Until a Document is built nothing owns the handle, so each error return below must go
    // through this.
    auto fail = [handle](util::Error error) {
        kl_pdf_close(handle);
        return error;
    };
    // A password given for a document that is not locked is ignored. An empty password is still a
    // password and is tried; only an absent one leads to KeepLocked or PasswordRequired.
    if (kl_pdf_is_locked(handle)) {
        if (!password && when_locked == WhenLocked::KeepLocked) {
            // From here `locked` owns the handle, so `fail` must no longer be used on this path.
            Document locked(handle, 0, limits);
            locked.m_locked = true;
            return locked;
        }
        if (!password)
            return fail(open_error(OpenFailure::PasswordRequired, "The document is protected by a password."));
        if (auto tried = try_password(handle, *password); !tried)
            return fail(tried.error());
    }
    auto count = count_pages(handle, limits);
    if (!count)
        return fail(count.error());
    return Document(handle, *count, limits);
}

// A wrong password leaves the document open and locked, so the caller can try again. Any other
// failure, including no pages or too many, closes it for good. Unlocking an open document that is
// not locked succeeds without looking at the password.
util::Status Document::unlock(std::string_view password)
{
    if (!m_handle)
        return open_error(OpenFailure::Unreadable, "The document is closed.");
    if (!m_locked)
        return {};
    if (auto tried = try_password(m_handle, password); !tried) {
        if (open_failure(tried.error()) != OpenFailure::WrongPassword)
            close();
        return tried.error();
    }
    auto count = count_pages(m_handle, m_limits);
    if (!count) {
        close();
        return count.error();
    }
    // Changed only after the count has passed its limits, so an unlocked document always has at
    // least one page.
    m_locked = false;
    m_page_count = *count;
    return {};
}

Document::Document(kl_pdf* handle, int page_count, const Limits& limits)
    : m_handle(handle)
    , m_page_count(page_count)
    , m_limits(limits)
{
}

// Emptying the source's handle keeps its destructor from closing the one now owned here; the
// source then behaves as a closed document.
Document::Document(Document&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_page_count(std::exchange(other.m_page_count, 0))
    , m_locked(std::exchange(other.m_locked, false))
    , m_limits(other.m_limits)
{
}

Document& Document::operator=(Document&& other) noexcept
{
    // Without this test, self-assignment would close the very handle it is about to take.
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_page_count = std::exchange(other.m_page_count, 0);
        m_locked = std::exchange(other.m_locked, false);
        m_limits = other.m_limits;
    }
    return *this;
}

Document::~Document()
{
    close();
}

void Document::close()
{
    // The member is cleared as the handle is passed on, so a second close, such as the
    // destructor's after a failed unlock, cannot pass the same handle again.
    kl_pdf_close(std::exchange(m_handle, nullptr));
    m_page_count = 0;
    m_locked = false;
}

// Guards every use of a page. With 3 pages, index 3 is refused as "Page 4 does not exist".
util::Status Document::check_page(int index) const
{
    if (!m_handle)
        return render_error(RenderFailure::Other, "The document is closed.");
    if (index < 0 || index >= m_page_count)
        return render_error(RenderFailure::Other, "Page " + std::to_string(index + 1) + " does not exist; the document has "
            + std::to_string(m_page_count) + " page(s).");
    return {};
}

void Document::drop_cached()
{
    if (m_handle)
        kl_pdf_drop_cached(m_handle);
}

bool Document::was_repaired()
{
    return m_handle && kl_pdf_was_repaired(m_handle);
}

util::Result<PageSize> Document::page_size(int index)
{
    if (auto checked = check_page(index); !checked)
        return checked.error();
    float width = 0;
    float height = 0;
    Message message {};
    int status = kl_pdf_page_size(m_handle, index, &width, &height, message.data(), message.size());
    if (status == KL_PDF_OUT_OF_MEMORY)
        return render_error(RenderFailure::OutOfMemory, "Not enough memory to read the page.");
    if (status == KL_PDF_TOO_MUCH_CONTENT)
        return too_much_content(index, message);
    // Any status not singled out above counts as damage here, whereas render reports unknown ones
    // as Other.
    if (status != KL_PDF_OK)
        return damaged_page(index, message);
    return PageSize { width, height };
}

util::Result<imaging::Image> Document::render(int index, double scale)
{
    // Refuses NaN and infinity as well as zero and negative scales, before the size is computed
    // from them.
    if (!(std::isfinite(scale) && scale > 0))
        return render_error(RenderFailure::Other, "The render scale must be a positive number.");
    // Also runs check_page, so a closed or locked document or a bad index ends here and the handle
    // below is valid.
    auto size = page_size(index);
    if (!size)
        return size.error();
    PixelSize pixels = render_size(*size, scale);
    // Must come before the limit check, which divides by the height. That check also caps the
    // width at INT_MAX / 3, so a row of three-byte RGB pixels has a byte count that fits an int.
    if (pixels.width < 1 || pixels.height < 1)
        return render_error(RenderFailure::Other, "The page has no area to render.");
    // Compared as a quotient so that a huge page cannot overflow the product.
    if (pixels.width > m_limits.max_render_pixels / pixels.height || pixels.width > INT_MAX / 3
        || pixels.height > INT_MAX)
        return render_error(RenderFailure::TooLarge, "The page is too large to render at this scale ("
            + std::to_string(pixels.width) + " x " + std::to_string(pixels.height) + " pixels; at most "
            + std::to_string(m_limits.max_render_pixels / 1'000'000) + " megapixels).");
    imaging::Image image;
    try {
        // Every pixel is written by the bands, each clearing its rows to white first, so the bitmap is
        // first touched there, on all the bands' threads at once, rather than zeroed beforehand here on
        // one thread (at scale 4 that zeroing took about as long as the drawing).
        image = imaging::Image::for_overwrite(static_cast<int>(pixels.width), static_cast<int>(pixels.height), imaging::Mode::RGB);
    } catch (const std::bad_alloc&) {
        return render_error(RenderFailure::OutOfMemory, "Not enough memory to render the page.");
    }
    Message message {};
    // A limit of zero or less becomes 1 ms.
    const long time_limit_ms = static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, m_limits.max_render_time.count()));
    // Up to 8 bands at once: beyond that the bands' seams and the memory bus cost more than they give.
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // `threads` is at least 1 even when hardware_concurrency returns 0 for an unknown count; 4
    // stays 4 and 32 becomes 8.
    int status = kl_pdf_render(m_handle, index, image.width(), image.height(), threads, time_limit_ms, image.data(),
        message.data(), message.size());
    switch (status) {
    case KL_PDF_OK:
        // The bitmap leaves only on success; after any other status it is dropped, since its rows
        // may not all have been written.
        return image;
    case KL_PDF_OUT_OF_MEMORY:
        return render_error(RenderFailure::OutOfMemory, "Not enough memory to render the page.");
    case KL_PDF_TIMED_OUT:
        return render_error(RenderFailure::TooSlow, "The document takes too long to render (" + page_name(index)
                + " was stopped after " + seconds_text(m_limits.max_render_time) + ").");
    case KL_PDF_DAMAGED_CONTENT:
        return damaged_page(index, message);
    case KL_PDF_TOO_MUCH_CONTENT:
        return too_much_content(index, message);
    default:
        return render_error(RenderFailure::Other, std::string("The page could not be rendered: ") + message.data() + ".");
    }
}

} // namespace pdf
