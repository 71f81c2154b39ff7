#pragma once
// The slider enhancer's chain: brightness, contrast, colour and sharpness factors, in that order, each
// on the result of the one before. It is a pure function of the photo and the four values, so the
// preview and the full-size Apply give the same picture at their sizes.
#include "imaging/image.hpp"
#include "util/result.hpp"

namespace manual_crop {

struct PhotoSettings {
    double brightness = 1.0;
    double contrast = 1.0;
    double color = 1.0;
    double sharpness = 1.0;
    friend bool operator==(const PhotoSettings&, const PhotoSettings&) = default;
};

inline constexpr PhotoSettings NEUTRAL_SETTINGS {};
inline constexpr PhotoSettings AUTO_SETTINGS { .brightness = 1.04, .contrast = 1.08, .color = 1.05, .sharpness = 1.18 };

// The photo (converted to RGB first) through the four factors; the size is kept. Fails when memory runs out.
util::Result<imaging::Image> enhance_photo(const imaging::Image& photo, const PhotoSettings& settings);

// The working copy the preview is redrawn from: the photo in RGB, scaled with Lanczos to
// enhancer_preview_size when it is larger.
util::Result<imaging::Image> enhancer_preview_source(const imaging::Image& photo);

} // namespace manual_crop
