/*
 * Allocates, moves and duplicates the pixel buffers behind Image. The constructor and
 * for_overwrite share one unzeroed allocation, which only the constructor then clears. An image of
 * zero bytes holds no buffer, so its data() is null.
 */
#include "imaging/image.hpp"

#include "platform/large_blocks.hpp"

#include <cstring>
#include <new>
#include <utility>

namespace imaging {

namespace {

// Pixels left for the caller to write; a page-sized block is advised before anything touches it.
std::unique_ptr<std::uint8_t[]> pixels_for_overwrite(std::size_t bytes)
{
    auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    if (bytes >= platform::HUGE_PAGE_BLOCK_BYTES)
        platform::prefer_huge_pages(pixels.get(), bytes);
    return pixels;
}

} // namespace

Image::Image(int width, int height, Mode mode)
    : m_width(width)
    , m_height(height)
    , m_mode(mode)
{
    // Checked before byte_size(), whose cast to size_t would turn a side of -1 into a huge count;
    // callers see the same exception as for a failed allocation.
    if (width < 0 || height < 0)
        throw std::bad_alloc();
    if (byte_size() > 0) {
        m_pixels = pixels_for_overwrite(byte_size());
        std::memset(m_pixels.get(), 0, byte_size());
    }
}

Image Image::for_overwrite(int width, int height, Mode mode)
{
    if (width < 0 || height < 0)
        throw std::bad_alloc();
    Image image;
    image.m_width = width;
    image.m_height = height;
    image.m_mode = mode;
    if (image.byte_size() > 0)
        image.m_pixels = pixels_for_overwrite(image.byte_size());
    return image;
}

// Zeroing the source's sides keeps its byte_size() at 0, in step with the buffer it has lost.
Image::Image(Image&& other) noexcept
    : m_width(std::exchange(other.m_width, 0))
    , m_height(std::exchange(other.m_height, 0))
    , m_mode(other.m_mode)
    , m_pixels(std::move(other.m_pixels))
{
}

Image& Image::operator=(Image&& other) noexcept
{
    if (this != &other) {
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_mode = other.m_mode;
        // Frees the buffer held until now.
        m_pixels = std::move(other.m_pixels);
    }
    return *this;
}

Image Image::copy() const
{
    Image result;
    result.m_width = m_width;
    result.m_height = m_height;
    result.m_mode = m_mode;
    // An empty source has a null buffer, so nothing is allocated or copied.
    if (byte_size() > 0) {
        result.m_pixels = pixels_for_overwrite(byte_size());
        // Rows have no padding, so one block copy takes them all: 4 × 2 RGB is 24 bytes.
        std::memcpy(result.m_pixels.get(), m_pixels.get(), byte_size());
    }
    return result;
}

} // namespace imaging
