#include "imaging/orient.hpp"

#include "imaging/parallel.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace imaging {
namespace {

// Square tiles of this side keep a tile of the source and of the result in the first-level cache.
constexpr int TILE = 64;

// Every orientation maps the output pixel (x, y) to a source pixel whose address is affine in x and
// y: origin + x × step_x + y × step_y, in bytes.
struct Walk {
    const std::uint8_t* origin;
    std::ptrdiff_t step_x;
    std::ptrdiff_t step_y;
};

template <int Channels>
void copy_tiles(const Walk& walk, Image& out, int first_band, int last_band)
{
    const int ow = out.width(), oh = out.height();
    for (int band = first_band; band < last_band; ++band) {
        const int top = band * TILE, bottom = std::min(oh, top + TILE);
        for (int left = 0; left < ow; left += TILE) {
            const int right = std::min(ow, left + TILE);
            for (int y = top; y < bottom; ++y) {
                std::uint8_t* to = out.pixel(left, y);
                const std::uint8_t* from = walk.origin + left * walk.step_x + y * walk.step_y;
                for (int x = left; x < right; ++x, to += Channels, from += walk.step_x)
                    for (int c = 0; c < Channels; ++c)
                        to[c] = from[c];
            }
        }
    }
}

} // namespace

Image orient(const Image& image, int orientation)
{
    if (orientation < 2 || orientation > 8 || image.empty())
        return image.copy();
    const int w = image.width(), h = image.height();
    const bool swaps = orientation >= 5; // 5 to 8 exchange width and height
    Image out = Image::for_overwrite(swaps ? h : w, swaps ? w : h, image.mode());
    const std::ptrdiff_t c = image.channels();
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(image.stride());
    Walk walk {};
    switch (orientation) {
    case 2: walk = { image.pixel(w - 1, 0), -c, row }; break;           // (w-1-x, y)
    case 3: walk = { image.pixel(w - 1, h - 1), -c, -row }; break;      // (w-1-x, h-1-y)
    case 4: walk = { image.pixel(0, h - 1), c, -row }; break;           // (x, h-1-y)
    case 5: walk = { image.pixel(0, 0), row, c }; break;                // (y, x)
    case 6: walk = { image.pixel(0, h - 1), -row, c }; break;           // (y, h-1-x)
    case 7: walk = { image.pixel(w - 1, h - 1), -row, -c }; break;      // (w-1-y, h-1-x)
    default: walk = { image.pixel(w - 1, 0), row, -c }; break;          // 8: (w-1-y, x)
    }
    const int bands = (out.height() + TILE - 1) / TILE;
    detail::parallel_rows(bands, image.byte_size(), [&](int first, int last) {
        switch (c) {
        case 1: copy_tiles<1>(walk, out, first, last); break;
        case 3: copy_tiles<3>(walk, out, first, last); break;
        default: copy_tiles<4>(walk, out, first, last); break;
        }
    });
    return out;
}

} // namespace imaging
