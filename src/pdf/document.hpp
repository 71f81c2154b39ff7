#pragma once
// A PDF document opened for reading: its pages, their sizes and their rendering to RGB images.
// The renderer stays behind this class; nothing above it sees the library.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

extern "C" {
struct kl_pdf;
}

namespace pdf {

// Why a document did not open; carried in util::Error::code, in the domain util::ErrorDomain::PdfOpen.
enum class OpenFailure : int {
    PasswordRequired = 1, // encrypted, and no password was given
    WrongPassword,        // the password given is neither the user nor the owner password
    Damaged,              // not a PDF, or a PDF too damaged to read
    Unreadable,           // missing, not a regular file, no permission, read error
    NoPages,
    TooManyPages,
    OutOfMemory,          // reading it needed more memory than a document may take
};

// The open failure carried by an error of Document::open; nothing for any other error (an errno of the
// platform is never read as one).
std::optional<OpenFailure> open_failure(const util::Error& error);

// Why a page did not render; carried in util::Error::code, in the domain util::ErrorDomain::PdfRender.
enum class RenderFailure : int {
    // "The file is damaged or incomplete": the page's object, or objects or content it draws from,
    // could not be read or decrypted (a cut-off download, a broken content stream, an encrypted file
    // that lost its /Encrypt dictionary). Never a white image instead.
    DamagedContent = 1,
    TooSlow,     // "The document takes too long to render": stopped at Limits::max_render_time
    TooLarge,    // the bitmap would pass Limits::max_render_pixels
    OutOfMemory,
    Other,       // a closed document, a page that does not exist, a bad scale
    // "The page is too large to render": it draws from more content than any real page holds (a
    // stream that inflates to gigabytes of white space, comments or operators), refused before drawing.
    TooMuchContent,
};

// The render failure carried by an error of Document::page_size or Document::render; nothing for any
// other error.
std::optional<RenderFailure> render_failure(const util::Error& error);

// Bounds on what outside input may make us allocate.
struct Limits {
    std::int64_t max_render_pixels = 120'000'000; // an A4 page at scale 10 is 50 MP
    int max_pages = 10'000;
    // The renderer's own allocations, per document: what the largest page the tools draw needs (an A4 page
    // at scale 10 whose photo covers it: the photo decoded and stretched, about 150 MB and 104 MB for a
    // 600 dpi scan) with a margin. A small file that asks for more is refused, not given a gigabyte.
    std::size_t max_library_memory = std::size_t { 384 } << 20;
    // How long drawing one page may take before it is stopped (RenderFailure::TooSlow). A card page at
    // scale 10 takes about 0.2 s; a content stream that inflates to a gigabyte takes many seconds.
    std::chrono::milliseconds max_render_time { 5'000 };
};

// A page's size in points, after its rotation.
struct PageSize {
    double width = 0;
    double height = 0;
};

// Each document has its own renderer state, so documents may be used on different threads, but one
// document only on one thread at a time.
class Document {
public:
    // Opens `path`. Without a password an encrypted document fails with PasswordRequired; a password
    // (UTF-8) is tried as the user and as the owner password, and ignored when none is needed.
    static util::Result<Document> open(const std::filesystem::path& path,
        std::optional<std::string_view> password = std::nullopt, const Limits& limits = {});
    // The same from bytes in memory (copied).
    static util::Result<Document> open(std::span<const std::uint8_t> bytes,
        std::optional<std::string_view> password = std::nullopt, const Limits& limits = {});
    // Opens `path` as open() does without a password, except that a document that needs one is handed
    // back locked (needs_password()) for unlock() to try passwords on, instead of failing: the file is
    // read and its encryption worked out once, however many passwords are tried.
    static util::Result<Document> open_locked(const std::filesystem::path& path, const Limits& limits = {});

    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    // Whether the document still waits for its password; it then has no pages and renders nothing.
    bool needs_password() const { return m_handle && m_locked; }
    // Tries `password` (UTF-8) on a locked document as the user and as the owner password. WrongPassword
    // leaves it locked for another try; any other failure (NoPages, TooManyPages, …) closes it. Succeeds
    // at once on a document that is not locked.
    util::Status unlock(std::string_view password);

    int page_count() const { return m_page_count; }
    // Whether the renderer had to rebuild the file's cross-reference table (a cut-off download, a file
    // edited by hand). A repaired document may still be whole: a page is refused only when rendering
    // it meets the damage (RenderFailure::DamagedContent).
    bool was_repaired();
    // Fails with RenderFailure::DamagedContent when the page cannot be read.
    util::Result<PageSize> page_size(int index);
    // Page `index` drawn with its annotations onto white: an RGB image of exactly
    // ceil(width * scale) x ceil(height * scale) pixels. Fails with a RenderFailure: a page drawn from
    // damaged or undecryptable content is DamagedContent, not the part of it that could be drawn. A page
    // with nothing on it renders as white; whether a cut-out holds ink is imaging::holds_ink's to say.
    util::Result<imaging::Image> render(int index, double scale);
    // Lets go of what the renderer keeps from drawing earlier pages (decoded images, glyphs: up to a
    // quarter of Limits::max_library_memory). A document kept open while an operator pages through it
    // would otherwise hold the pictures of every page shown; drawing again decodes them again.
    void drop_cached();
    // Releases the document; later calls fail. The destructor does it too.
    void close();

private:
    enum class WhenLocked { Fail, KeepLocked };
    Document(kl_pdf* handle, int page_count, const Limits& limits);
    static util::Result<Document> open_path(const std::filesystem::path& path, std::optional<std::string_view> password,
        const Limits& limits, WhenLocked when_locked);
    static util::Result<Document> finish_open(kl_pdf* handle, std::optional<std::string_view> password,
        const Limits& limits, WhenLocked when_locked = WhenLocked::Fail);
    // The page count of an unlocked handle, checked against the limits.
    static util::Result<int> count_pages(kl_pdf* handle, const Limits& limits);
    util::Status check_page(int index) const;

    kl_pdf* m_handle = nullptr;
    int m_page_count = 0;
    bool m_locked = false;
    Limits m_limits;
};

// The size in pixels of a page of `size` points rendered at `scale`, as render() makes it.
struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
PixelSize render_size(PageSize size, double scale);

} // namespace pdf
