#pragma once
// A picture that is drawn a band of rows at a time instead of being held whole. A 600-dpi page is
// 100 MB; written as a PDF it is needed only as its encoder reads it, a band of rows at a time, so
// an encoder that asks for bands holds a few bands per thread instead of the page.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace imaging {

// The rows of the bands an encoder draws a picture in; the last band holds what is left.
inline constexpr int BAND_ROWS = 256;

// Band images made ready ahead for an encoder to draw in. A band of a 600-dpi page is a few
// megabytes, which the system hands out zeroed a page of memory at a time as it is first touched:
// fresh for every band of every save, that was a seventh of a save's time, on every thread at once.
// Images made (and touched) while nothing waits, given here, are drawn in instead, and the encoder
// gives them back when it has done. Safe to use from several threads.
class BandBuffers {
public:
    void give(Image band);
    // One image of exactly this size and mode, taken out; an empty image when none is here.
    Image take(int width, int height, Mode mode);
    // How many images are here now.
    std::size_t size() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Image> m_images;
};

struct BandSource {
    int width = 0;
    int height = 0;
    Mode mode = Mode::RGB; // L or RGB
    // Draws the picture's rows first_row … first_row + band.height() − 1 onto `band` (the picture's
    // width and mode, white when it arrives, as paper is). Called on several threads at once, each
    // with a band of its own; may throw std::bad_alloc. A failure ends the encoding with its text.
    std::function<util::Status(Image& band, int first_row)> draw;
    // Where bands are taken from and given back to, when set; whatever they held before, each band
    // is still white when draw receives it.
    std::shared_ptr<BandBuffers> buffers;
};

} // namespace imaging
