#pragma once
// A PDF document opened for reading: its pages, their sizes and their rendering to RGB images.
// The renderer stays behind this class; nothing above it sees the library.
#include "imaging/image.hpp"
#include "util/result.hpp"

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

// Why a document did not open; carried in util::Error::code.
enum class OpenFailure : int {
    PasswordRequired = 1, // encrypted, and no password was given
    WrongPassword,        // the password given is neither the user nor the owner password
    Damaged,              // not a PDF, or a PDF too damaged to read
    Unreadable,           // missing, not a regular file, no permission, read error
    NoPages,
    TooManyPages,
    OutOfMemory,          // reading it needed more memory than a document may take
};

// The open failure carried by an error of Document::open, if it carries one.
std::optional<OpenFailure> open_failure(const util::Error& error);

// Bounds on what outside input may make us allocate.
struct Limits {
    std::int64_t max_render_pixels = 120'000'000; // an A4 page at scale 10 is 50 MP
    int max_pages = 10'000;
    std::size_t max_library_memory = std::size_t { 1 } << 30; // the renderer's own allocations, per document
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

    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    int page_count() const { return m_page_count; }
    util::Result<PageSize> page_size(int index);
    // Page `index` drawn with its annotations onto white: an RGB image of exactly
    // ceil(width * scale) x ceil(height * scale) pixels.
    util::Result<imaging::Image> render(int index, double scale);
    // Releases the document; later calls fail. The destructor does it too.
    void close();

private:
    Document(kl_pdf* handle, int page_count, const Limits& limits);
    static util::Result<Document> finish_open(kl_pdf* handle, std::optional<std::string_view> password,
        const Limits& limits);
    util::Status check_page(int index) const;

    kl_pdf* m_handle = nullptr;
    int m_page_count = 0;
    Limits m_limits;
};

// The size in pixels of a page of `size` points rendered at `scale`, as render() makes it.
struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
PixelSize render_size(PageSize size, double scale);

} // namespace pdf
