#pragma once
// Icon files (.ico): a directory of pictures of one design at several sizes, each stored as a PNG or
// as a headerless BMP (its height doubled to make room for a one-bit transparency mask below the
// colours). The window icon is drawn from the largest, whichever way it is stored; the PNGs go
// through the codecs, the BMPs through our own BMP decoder, so both systems read them alike.
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace imaging {

// The largest side of an icon picture we decode; the format's own limit is 256, PNG entries may
// state more, and nothing larger is of use as a window icon.
inline constexpr int kMaxIconSide = 1024;
// Largest icon file we read.
inline constexpr std::size_t kMaxIconFileBytes = 16u << 20;

// The largest picture of the icon file in `bytes` (most pixels, then most bits per pixel, then the
// first listed), as RGBA. Its size is that of the picture's own header, not the directory's. A file
// that is not an icon, whose directory points past its end, or whose chosen picture cannot be decoded
// in full is refused with the reason; no other picture is tried in its place.
util::Result<Image> decode_icon(std::span<const std::uint8_t> bytes);

// As decode_icon, reading the file at `path` (a folder or a missing file is refused).
util::Result<Image> decode_icon_file(const std::string& path);

} // namespace imaging
