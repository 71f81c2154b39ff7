#pragma once
// JPEG encoding straight through libjpeg; internal to the imaging layer.
// vips puts the resolution only into EXIF and cannot write JFIF densities in inches, and one
// libjpeg stream is single-threaded: a 600-dpi page is cut into bands of whole MCU rows that are
// encoded at once on several threads and joined through restart markers into one baseline JPEG.
// The bands are joined only as they are written out, so a page's JPEG is held once, not twice.
#include "imaging/band_source.hpp"
#include "imaging/byte_sink.hpp"
#include "imaging/codec.hpp"

#include <memory>

namespace imaging::detail {

// One JPEG as its encoded bands. The pixels are read in place while encoding; afterwards the image
// is no longer needed.
class EncodedJpeg {
public:
    EncodedJpeg();
    EncodedJpeg(EncodedJpeg&&) noexcept;
    EncodedJpeg& operator=(EncodedJpeg&&) noexcept;
    ~EncodedJpeg();

    // The length of the joined JPEG in bytes.
    std::size_t size() const;
    // The joined JPEG, handed to `sink` in pieces as large as the bands (nothing is copied).
    util::Status write_to(const ByteSink& sink) const;

private:
    friend util::Result<EncodedJpeg> encode_jpeg_bands(const Image& image, const JpegOptions& options);
    friend util::Result<EncodedJpeg> encode_jpeg_bands(const BandSource& source, const JpegOptions& options);
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// The JPEG of an L or RGB image, held as bands.
util::Result<EncodedJpeg> encode_jpeg_bands(const Image& image, const JpegOptions& options);

// The JPEG of a picture drawn band by band (BandSource), each thread drawing into a band of its own
// as it encodes: the picture itself is never held. Always cut into bands joined by restart markers
// (unless one band holds it all), so the stream is the one the split above gives for any number of
// threads above one. A band that fails to draw ends it with the drawing's failure.
util::Result<EncodedJpeg> encode_jpeg_bands(const BandSource& source, const JpegOptions& options);

// The same JPEG joined in one buffer.
util::Result<std::vector<std::uint8_t>> write_jpeg(const Image& image, const JpegOptions& options);

} // namespace imaging::detail
