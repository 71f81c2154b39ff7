#pragma once
// A picture that is drawn a band of rows at a time instead of being held whole. A 600-dpi page is
// 100 MB; written as a PDF it is needed only as its encoder reads it, a band of rows at a time, so
// an encoder that asks for bands holds a few bands per thread instead of the page.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <functional>

namespace imaging {

struct BandSource {
    int width = 0;
    int height = 0;
    Mode mode = Mode::RGB; // L or RGB
    // Draws the picture's rows first_row … first_row + band.height() − 1 onto `band` (the picture's
    // width and mode, white when it arrives, as paper is). Called on several threads at once, each
    // with a band of its own; may throw std::bad_alloc. A failure ends the encoding with its text.
    std::function<util::Status(Image& band, int first_row)> draw;
};

} // namespace imaging
