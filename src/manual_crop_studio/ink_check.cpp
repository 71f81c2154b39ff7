/*
 * Scans an image row by row and stops as soon as enough dark pixels are found.
 */
#include "manual_crop_studio/ink_check.hpp"

#include <algorithm>
#include <cstdint>

namespace manual_crop {

bool holds_ink(const imaging::Image& image)
{
    if (image.empty())
        return false;
    const int channels = std::min(image.channels(), 3); // alpha is not ink
    // A 1000 × 2000 image needs 200 ink pixels; anything below 20000 pixels needs one.
    const std::int64_t needed = std::max<std::int64_t>(1, static_cast<std::int64_t>(image.width()) * image.height() / 10000);
    std::int64_t found = 0;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* pixel = image.row(y);
        for (int x = 0; x < image.width(); ++x, pixel += image.channels()) {
            for (int c = 0; c < channels; ++c)
                if (pixel[c] <= INK_LEVEL) {
                    if (++found >= needed)
                        return true;
                    // A pixel counts once, however many channels are dark.
                    break;
                }
        }
    }
    return false;
}

} // namespace manual_crop
