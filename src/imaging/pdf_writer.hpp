#pragma once
// One-page PDF output, the one writer of every PDF the program makes: an image as the single page
// of a document, at a resolution, or placed on a page of another size (a print job's paper). The
// page image goes in as a JPEG (DCT) encoded straight from the image's rows, and the document is
// handed out piece by piece as it is written, so saving a 600-dpi page costs the JPEG on top of the
// page, not several copies of the file. Transparency is laid on white, as on paper.
#include "imaging/band_source.hpp"
#include "imaging/byte_sink.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace imaging {

// Entries of the document information; an empty text or an absent date writes no entry, and a
// document with none of them has no information dictionary at all.
struct PdfInfo {
    std::string title;
    std::string author;
    std::string producer;
    std::optional<std::chrono::system_clock::time_point> created;
    std::optional<std::chrono::system_clock::time_point> modified;
};

// A rectangle on a PDF page, in points, origin at the bottom-left corner of the paper (PDF's own
// way round).
struct PdfRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// A page of its own size, in points, with the image drawn into a rectangle of it.
struct PdfPlacement {
    double page_width = 0;
    double page_height = 0;
    PdfRect image;
};

struct PdfOptions {
    double dpi = 600;
    int jpeg_quality = 95;
    PdfInfo info;
    // Unset: the page is the image's own size at `dpi`.
    std::optional<PdfPlacement> placement;
};

// A PDF of one page measuring the image's pixels × 72 / dpi points (fractional), the image filling it
// as a JPEG at full resolution, or of the placement's page with the image drawn into its rectangle;
// handed to `sink` in order. An RGBA image is laid on white. Fails with a dpi ≤ 0, an empty image, a
// placement without a page or a rectangle, or the first failure of the sink (nothing more is written
// then).
util::Status write_pdf(const Image& image, const PdfOptions& options, const ByteSink& sink);

// The same PDF of a page drawn band by band as it is encoded (band_source.hpp): the page is never
// held whole, only a few bands of it per thread and its JPEG. Fails as above, with an RGBA page, or
// with the first failure of a band's drawing.
util::Status write_pdf(const BandSource& page, const PdfOptions& options, const ByteSink& sink);

// That PDF in one buffer.
util::Result<std::vector<std::uint8_t>> encode_pdf(const Image& image, const PdfOptions& options);

// That PDF written to `path` through a temporary file beside it, renamed into place when complete.
util::Status save_pdf(const Image& image, const std::string& path, const PdfOptions& options);
util::Status save_pdf(const BandSource& page, const std::string& path, const PdfOptions& options);

} // namespace imaging
