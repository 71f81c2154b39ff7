#pragma once
// Pictures for the photo and signature resizer's tests: a JPEG whose EXIF orientation turns it, noise,
// which compresses badly so that every quality step and shrink shows in the encoded size, and a
// photo-like texture between the two.
#include "imaging/codec.hpp"
#include "imaging/image.hpp"
#include "util/path_text.hpp"

#include <algorithm>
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

// Something like a photograph: soft shapes and shading over several scales, edges, and a fine grain,
// so that its JPEG needs several quality steps to halve (a gradient or flat colour would fit at once,
// noise never). The same seed gives the same picture.
inline imaging::Image textured_photo(int width, int height, unsigned seed = 11)
{
    imaging::Image image(width, height, imaging::Mode::RGB);
    std::mt19937 random(seed);
    // Octaves of smooth value noise: a coarse grid of random values, bilinearly interpolated.
    struct Octave {
        int cell;
        double weight;
        int columns, rows;
        std::vector<float> values;
    };
    std::vector<Octave> octaves;
    for (auto [cell, weight] : { std::pair { 512, 0.9 }, std::pair { 128, 0.6 }, std::pair { 32, 0.35 }, std::pair { 8, 0.18 } }) {
        Octave octave { cell, weight, width / cell + 2, height / cell + 2, {} };
        octave.values.resize(static_cast<std::size_t>(octave.columns) * octave.rows * 3);
        for (float& value : octave.values)
            value = static_cast<float>(random() % 1000) / 1000.0f - 0.5f;
        octaves.push_back(std::move(octave));
    }
    const int disc_x = width * 2 / 5, disc_y = height * 2 / 5, radius = std::min(width, height) / 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double shade[3] = { 150, 120, 100 };
            for (const Octave& o : octaves) {
                const double fx = static_cast<double>(x) / o.cell, fy = static_cast<double>(y) / o.cell;
                const int cx = static_cast<int>(fx), cy = static_cast<int>(fy);
                const double ax = fx - cx, ay = fy - cy;
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int gx, int gy) { return o.values[(static_cast<std::size_t>(gy) * o.columns + gx) * 3 + c]; };
                    const double top = at(cx, cy) * (1 - ax) + at(cx + 1, cy) * ax;
                    const double bottom = at(cx, cy + 1) * (1 - ax) + at(cx + 1, cy + 1) * ax;
                    shade[c] += 160 * o.weight * (top * (1 - ay) + bottom * ay);
                }
            }
            // A lit disc with a hard rim, as a face against a background.
            const long dx = x - disc_x, dy = y - disc_y;
            if (dx * dx + dy * dy < static_cast<long>(radius) * radius) {
                shade[0] += 45;
                shade[1] += 25;
            }
            const int grain = static_cast<int>(random() % 13) - 6;
            std::uint8_t* p = image.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(shade[c]) + grain, 0, 255));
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
