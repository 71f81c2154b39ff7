#pragma once
// Lanczos-3 resampling by our own code: the kernel, the taps of a reduction and the reduction itself.
// The library's resampler costs several milliseconds of set-up before its first pixel, more than the
// whole reduction of a face photo or of the slider enhancer's 1100-px preview, and both are redrawn
// at every movement of a slider; here a reduction is two fixed-point passes, rows first, over the
// program's worker threads. Enlarging (lanczos_enlarge.hpp) uses the same kernel.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

namespace imaging {

// The Lanczos kernel with a = 3: sinc(x) · sinc(x / 3) within |x| < 3, else 0; 1 at 0.
double lanczos3(double x);

// The image reduced to `size` (neither side larger than the image's, both at least 1) with Lanczos-3
// stretched by each side's factor. Output pixel i is centred on input position (i + 0.5) × factor;
// taps that would fall outside the image are left out and the rest weighted to sum to one, in
// 14-bit fixed point with the rounding error on the heaviest tap, so a flat image stays flat. Values
// are rounded and clipped to 0..255 after each pass. A size equal to the image's gives a copy.
// Fails when the size does not reduce or memory runs out.
util::Result<Image> reduce_lanczos(const Image& image, Size size);

} // namespace imaging
