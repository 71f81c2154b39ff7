#pragma once
// An 8-bit raster image: L (grey), RGB or RGBA, rows stored contiguously top to bottom.
// Images are values that move; copying one is always spelled out with copy(), because a 600-dpi
// page is over 100 MB and an accidental copy is a bug.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace imaging {

enum class Mode { L, RGB, RGBA };

constexpr int channel_count(Mode mode) { return mode == Mode::L ? 1 : mode == Mode::RGB ? 3 : 4; }

class Image {
public:
    Image() = default;
    // A new image of the given size, every byte zero. Throws std::bad_alloc when it cannot be held.
    Image(int width, int height, Mode mode);
    // A new image whose bytes are left unset, for a caller that writes every one of them at once
    // (a fill, a resampling): a 600-dpi page is then touched once, not zeroed first and written after.
    static Image for_overwrite(int width, int height, Mode mode);

    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Image copy() const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    Mode mode() const { return m_mode; }
    int channels() const { return channel_count(m_mode); }
    bool empty() const { return m_width == 0 || m_height == 0; }

    std::size_t stride() const { return static_cast<std::size_t>(m_width) * channels(); }
    std::size_t byte_size() const { return stride() * static_cast<std::size_t>(m_height); }

    std::uint8_t* data() { return m_pixels.get(); }
    const std::uint8_t* data() const { return m_pixels.get(); }
    std::uint8_t* row(int y) { return m_pixels.get() + stride() * static_cast<std::size_t>(y); }
    const std::uint8_t* row(int y) const { return m_pixels.get() + stride() * static_cast<std::size_t>(y); }
    std::uint8_t* pixel(int x, int y) { return row(y) + static_cast<std::size_t>(x) * channels(); }
    const std::uint8_t* pixel(int x, int y) const { return row(y) + static_cast<std::size_t>(x) * channels(); }

private:
    int m_width = 0;
    int m_height = 0;
    Mode m_mode = Mode::RGB;
    std::unique_ptr<std::uint8_t[]> m_pixels;
};

} // namespace imaging
