#pragma once
// Pictures for the photo and signature resizer's tests: a JPEG whose EXIF orientation turns it, and
// noise, which compresses badly so that every quality step and shrink shows in the encoded size.
#include "imaging/codec.hpp"
#include "imaging/image.hpp"
#include "util/path_text.hpp"

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace photo_fixtures {

inline imaging::Image noise(int width, int height, unsigned seed = 7)
{
    imaging::Image image(width, height, imaging::Mode::RGB);
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < image.byte_size(); ++i)
        image.data()[i] = static_cast<std::uint8_t>(random());
    return image;
}

// Stored `width` × `height`: the left half red, the right half blue.
inline imaging::Image halves(int width, int height)
{
    imaging::Image image(width, height, imaging::Mode::RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = x < width / 2 ? 220 : 0;
            p[2] = x < width / 2 ? 0 : 220;
        }
    return image;
}

// A JPEG of `image` with an APP1 EXIF segment that holds only the orientation tag, as a phone writes it.
inline std::vector<std::uint8_t> jpeg_with_orientation(const imaging::Image& image, int orientation)
{
    auto jpeg = imaging::encode_jpeg(image, { .quality = 90 });
    std::vector<std::uint8_t> bytes = jpeg.value();
    const std::vector<std::uint8_t> tiff {
        'M', 'M', 0, 42, 0, 0, 0, 8,            // big-endian TIFF header, first IFD at 8
        0, 1,                                   // one entry
        0x01, 0x12, 0, 3, 0, 0, 0, 1,           // Orientation, SHORT, count 1
        0, static_cast<std::uint8_t>(orientation), 0, 0, //   its value
        0, 0, 0, 0,                             // no next IFD
    };
    std::vector<std::uint8_t> app1 { 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0 };
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    const std::size_t length = app1.size() - 2;
    app1[2] = static_cast<std::uint8_t>(length >> 8);
    app1[3] = static_cast<std::uint8_t>(length & 0xFF);
    bytes.insert(bytes.begin() + 2, app1.begin(), app1.end()); // right after SOI
    return bytes;
}

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(util::path_from_utf8(path), std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

} // namespace photo_fixtures
