/*
 * Works on whole images pixel by pixel: changing mode, mapping values through a table, subtracting
 * two images, and measuring content, grey level and ink. The functions share no state and leave
 * their inputs untouched, so they can be called in any order. Those that make an image fill a new
 * one of the same size, while the measurements scan the rows and return plain values. Mode changes
 * go through detail::convert_pixel, and the grey measurements weigh colours with grey_level,
 * without building a grey copy first.
 */
#include "imaging/pixel_maps.hpp"

#include "imaging/pixel_convert.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace imaging {

Image convert(const Image& image, Mode mode)
{
    if (image.mode() == mode)
        return image.copy();
    Image out(image.width(), image.height(), mode);
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* from = image.row(y);
        std::uint8_t* to = out.row(y);
        // The two pointers advance by their own channel counts, for example 4 bytes in and 1 out
        // from RGBA to L.
        for (int x = 0; x < image.width(); ++x, from += image.channels(), to += out.channels())
            detail::convert_pixel(from, image.mode(), to, mode);
    }
    return out;
}

util::Result<Image> apply_lut(const Image& image, std::span<const std::uint8_t> table)
{
    int channels = image.channels();
    if (table.size() != static_cast<std::size_t>(256 * channels))
        return util::Result<Image>::failure("The lookup table does not fit the image's channels.");
    // Running out of memory becomes a failed result here and in difference, whereas convert lets
    // the exception reach its caller.
    try {
        Image out(image.width(), image.height(), image.mode());
        const std::uint8_t* from = image.data();
        std::uint8_t* to = out.data();
        std::size_t count = image.byte_size();
        if (channels == 1) {
            for (std::size_t i = 0; i < count; ++i)
                to[i] = table[from[i]];
        } else {
            // Each channel has its own block of 256 entries: a green value of 10 in an RGB image
            // reads table[266]. The flat walk needs rows without padding, or c would no longer
            // match the channel.
            for (std::size_t i = 0; i < count; i += channels)
                for (int c = 0; c < channels; ++c)
                    to[i + c] = table[c * 256 + from[i + c]];
        }
        return out;
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory for the mapped image.");
    }
}

std::optional<Box> bounding_box(const Image& image)
{
    // left starts past the last column and right before the first, so the first row with content
    // sets both.
    int left = image.width(), right = -1, top = -1, bottom = -1;
    std::size_t stride = image.stride();
    int channels = image.channels();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = image.row(y);
        std::size_t first = 0;
        while (first < stride && row[first] == 0)
            ++first;
        if (first == stride)
            continue;
        std::size_t last = stride - 1;
        // Needs no lower bound, since the byte at first is known to be non-zero.
        while (row[last] == 0)
            --last;
        // Byte offsets become columns by whole division: in RGB, byte 7 lies in column 2. Alpha
        // counts as a channel, so an opaque black RGBA pixel is content.
        left = std::min(left, static_cast<int>(first / channels));
        right = std::max(right, static_cast<int>(last / channels));
        if (top < 0)
            top = y;
        bottom = y;
    }
    if (top < 0)
        return std::nullopt;
    // The box's right and bottom edges are exclusive, hence the added one.
    return Box { left, top, right + 1, bottom + 1 };
}

util::Result<Image> difference(const Image& a, const Image& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.mode() != b.mode())
        return util::Result<Image>::failure("Images of different size or mode cannot be compared.");
    try {
        Image out(a.width(), a.height(), a.mode());
        // The subtraction is done in int, so 10 − 200 gives −190 and then 190 instead of wrapping.
        for (std::size_t i = 0; i < a.byte_size(); ++i)
            out.data()[i] = static_cast<std::uint8_t>(std::abs(a.data()[i] - b.data()[i]));
        return out;
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory for the difference image.");
    }
}

std::vector<int> count_rows_at_least(const Image& image, int level)
{
    std::vector<int> counts(static_cast<std::size_t>(image.height()), 0);
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* p = image.row(y);
        int count = 0;
        for (int x = 0; x < image.width(); ++x, p += image.channels()) {
            int grey = image.mode() == Mode::L ? p[0] : grey_level(p[0], p[1], p[2]);
            count += grey >= level;
        }
        counts[static_cast<std::size_t>(y)] = count;
    }
    return counts;
}

double mean_grey(const Image& image)
{
    if (image.empty())
        return 0.0;
    // A 32-bit sum could overflow beyond about 16.8 million white pixels.
    unsigned long long sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width(); ++x, p += image.channels())
            sum += image.mode() == Mode::L ? p[0] : grey_level(p[0], p[1], p[2]);
    }
    return static_cast<double>(sum) / (static_cast<double>(image.width()) * image.height());
}

namespace {

// Testing the darkest channel is enough, because one alpha blends all three and keeps their order.
// Pure yellow is therefore ink through its blue of 0.
bool is_ink(const std::uint8_t* p, Mode mode)
{
    switch (mode) {
    case Mode::L:
        return p[0] <= INK_AT_MOST;
    case Mode::RGB:
        return std::min({ p[0], p[1], p[2] }) <= INK_AT_MOST;
    case Mode::RGBA: {
        // What shows on white: v·a/255 + 255·(1 − a/255), compared without dividing.
        const int alpha = p[3];
        const int darkest = std::min({ p[0], p[1], p[2] });
        // Black at alpha 15 gives 255 × 240 = 61200, exactly the limit, and is ink; at alpha 14 it
        // gives 61455 and is not.
        return darkest * alpha + 255 * (255 - alpha) <= INK_AT_MOST * 255;
    }
    }
    return false;
}

} // namespace

bool holds_ink(const Image& image)
{
    return holds_ink(image, Box { 0, 0, image.width(), image.height() });
}

bool holds_ink(const Image& image, Box box)
{
    const int left = std::max(box.left, 0);
    const int top = std::max(box.top, 0);
    const int right = std::min(box.right, image.width());
    const int bottom = std::min(box.bottom, image.height());
    // Keeps image.pixel from being asked for a column outside the row; an empty height simply
    // skips the loop.
    if (left >= right)
        return false;
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* p = image.pixel(left, y);
        for (int x = left; x < right; ++x, p += image.channels())
            if (is_ink(p, image.mode()))
                return true;
    }
    return false;
}

std::optional<Color> read_pixel(const Image& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return std::nullopt;
    std::uint8_t rgba[4];
    detail::convert_pixel(image.pixel(x, y), image.mode(), rgba, Mode::RGBA);
    return Color { rgba[0], rgba[1], rgba[2], rgba[3] };
}

} // namespace imaging
