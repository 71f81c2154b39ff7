// Opens arbitrary bytes as a PDF, reads its page sizes and renders its first page small.
// Encrypted seeds use the password "fuzz", so the decryption paths are reached too.
#include "pdf/document.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const pdf::Limits limits { .max_render_pixels = 1'000'000, .max_pages = 1'000, .max_library_memory = 256 << 20 };
    std::span<const std::uint8_t> bytes(data, size);
    auto document = pdf::Document::open(bytes, std::nullopt, limits);
    if (!document && pdf::open_failure(document.error()) == pdf::OpenFailure::PasswordRequired)
        document = pdf::Document::open(bytes, "fuzz", limits);
    if (!document)
        return 0;
    for (int page = 0; page < std::min(document->page_count(), 8); ++page)
        (void)document->page_size(page);
    (void)document->render(0, 0.5);
    return 0;
}
