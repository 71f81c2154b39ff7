#pragma once
// Our own BMP decoder: libvips reads every other format we open, but BMP only through ImageMagick,
// which the Windows build does not carry; one decoder of our own is the same code on both systems,
// run by the tests, the sanitizers and the fuzzer alike.
//
// It reads what scanners, Paint and phones write: the OS/2 1.x core header and the Windows headers of
// 40, 52, 56, 108 and 124 bytes; rows bottom-up or top-down; 1-, 4- and 8-bit palettes, 16-bit (5-5-5
// unless masks say otherwise), 24-bit and 32-bit pixels, masks of any contiguous width, and RLE8 /
// RLE4. Embedded JPEG or PNG, CMYK and other bit depths are refused by name. It is pure: bytes in, an
// Image or the reason out. Internal to the imaging layer.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <span>

namespace imaging::detail {

// The BMP held in `bytes` as RGB, or as RGBA when the file carries alpha: an alpha mask with some
// pixel's alpha above zero (a mask whose alpha is zero everywhere is a writer's habit, not a
// transparent picture), or RLE data that leaves pixels unwritten, which come out as transparent white.
// Nothing is allocated for the pixels before the header has been checked against `max_pixels` and
// the file has been found to hold every row (a file cut short is refused, never decoded half blank).
// A pixel whose palette index lies past the palette the file holds makes the file refused as damaged.
util::Result<Image> decode_bmp(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels);

} // namespace imaging::detail
