#pragma once
// The face enhancer's image chain: auto-contrast, a gamma curve, contrast, colour, skin smoothing and
// an unsharp mask, in that order. It is a pure function of the original photo and the five slider
// values, so effects never pile up and moving a slider back gives the earlier result pixel for pixel.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <array>
#include <cstdint>

namespace kestrolane {

// The five slider values the chain reads.
struct FaceSettings {
    double shadow = 1.0;   // gamma of the tone curve ("Face Light (Shadows)")
    double contrast = 1.0; // contrast factor ("Deep Contrast")
    double color = 1.0;    // saturation factor ("Color Pop")
    double sharp = 0.0;    // unsharp-mask strength, × 100 per cent ("DSLR Sharpness")
    double smooth = 0.0;   // skin smoothing: blur radius × 2 and blend weight ("Skin Smooth")
    friend bool operator==(const FaceSettings&, const FaceSettings&) = default;
};

inline constexpr FaceSettings FACE_INITIAL_SETTINGS { .shadow = 1.0, .contrast = 1.1, .color = 1.2, .sharp = 1.5, .smooth = 0.0 };
inline constexpr FaceSettings FACE_MAGIC_FIX_SETTINGS { .shadow = 1.45, .contrast = 1.15, .color = 1.3, .sharp = 2.0, .smooth = 0.15 };

inline constexpr double AUTOCONTRAST_CUTOFF = 0.5;  // per cent of the pixels, at each end
inline constexpr double SMOOTH_RADIUS_PER_UNIT = 2.0;
inline constexpr double SHARPEN_RADIUS = 1.5;
inline constexpr int SHARPEN_THRESHOLD = 3;
inline constexpr imaging::Size FACE_PREVIEW_BOX { 240, 270 };

// Entry i is ((i / 255) ^ (1 / max(gamma, 0.1))) × 255, truncated; 0 and 255 map to themselves.
std::array<std::uint8_t, 256> gamma_table(double gamma);

// The image mapped through gamma_table (the same curve on every colour channel), or the image
// itself when the table does not fit it (an image with alpha).
imaging::Image apply_gamma_correction(imaging::Image img, double gamma);

// The unsharp mask's amount for a slider value: value × 100, truncated.
int sharpen_percent(double sharp);

// The whole chain on a copy of `original_face`; the result has its size and mode. Auto-contrast and
// gamma are skipped when they do not apply; any other failure is the rendering's.
util::Result<imaging::Image> enhance_face(const imaging::Image& original_face, const FaceSettings& settings);

// What the preview shows: the result shrunk with Lanczos to fit FACE_PREVIEW_BOX, never enlarged.
util::Result<imaging::Image> face_preview(const imaging::Image& enhanced);

} // namespace kestrolane
