#pragma once
// Turning a decoded picture upright by its EXIF orientation tag, in memory. A phone stores most photos
// sideways; the library's own turn of a 12-megapixel JPEG decodes it for random access and costs
// about as much again as the decoding (measured: 95 ms to decode, 85 more to turn), while turning the
// decoded pixels in cache-sized tiles on several threads costs a tenth of that.
#include "imaging/image.hpp"

namespace imaging {

// `image` as the EXIF Orientation value 1..8 says it is to be shown: 2 mirrored left to right, 3 turned
// half round, 4 mirrored top to bottom, 5 mirrored along the main diagonal, 6 turned a quarter clockwise,
// 7 mirrored along the other diagonal, 8 turned a quarter counter-clockwise. Any other value gives a copy.
Image orient(const Image& image, int exif_orientation);

} // namespace imaging
