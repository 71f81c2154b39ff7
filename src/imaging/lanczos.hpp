#pragma once
// Lanczos-3 resampling by our own code: the kernel and the taps once, and the reduction and the
// enlargement over them, each able to compute a part of its result alone. The zoom views draw the
// part of the page on the canvas at every zoom, the face enhancer's and the slider enhancer's
// previews are reduced at every slider movement, and the print sheet enlarges every card side:
// the library's resampler costs several milliseconds of set-up before its first pixel and, for a
// part, reads whole source rows; here every pass is fixed-point multiply-adds over the program's
// worker threads, and a part reads only the source under it. The arithmetic is ours alone, so a
// part is bit for bit the same part of the whole result whatever library is installed.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <vector>

namespace imaging {

// The Lanczos kernel with a = 3: sinc(x) · sinc(x / 3) within |x| < 3, else 0; 1 at 0.
double lanczos3(double x);

// The image reduced to `size` (neither side larger than the image's, both at least 1): the part
// computation below over the whole result. A size equal to the image's gives a copy. Fails when
// the size does not reduce or memory runs out.
util::Result<Image> reduce_lanczos(const Image& image, Size size);

namespace detail {

inline constexpr int LANCZOS_WEIGHT_BITS = 14; // each output's weights sum to exactly 1 << 14

// The taps of outputs [first_output, first_output + outputs) of one axis resampled from `length`
// input pixels at `scale` input pixels an output pixel, the first output's taps first. Output i is
// centred on input position (i + 0.5) × scale; reducing widens the kernel by the scale. Every
// output has `count` taps; a tap that would fall outside the input reads the edge pixel (the edge
// repeats). Weights are 14-bit fractions rounded from the exact kernel normalised to one, with the
// rounding error on the heaviest tap, so they sum to exactly 1 << 14 and a flat line stays flat.
struct LanczosTaps {
    int count = 0;
    std::vector<int> index;            // count per output, each inside [0, length)
    std::vector<std::int16_t> weights; // count per output
};
LanczosTaps lanczos_taps(int length, double scale, int first_output, int outputs);

// The whole factor one axis from `from` to `to` pixels is first box-shrunk by before its Lanczos
// pass: ⌊(from / to) / 2⌋ (at most 1024), so that the kernel is left a reduction by 2 to 4 and reads
// at most 25 taps however strong the reduction, where a kernel stretched over the whole factor
// would read six taps per factor; 1 for reductions by less than 4 and for enlargements.
int box_shrink_factor(int from, int to);

// The part `part` of `source` resampled to `size` (either side may reduce or enlarge; `part` lies
// inside `size`), written into `target` (same mode) with its top-left at (left, top). Each axis is
// box-shrunk by box_shrink_factor — the mean of each block of whole pixels, rounded once, a block
// past the edge repeating the edge — then resampled with Lanczos-3 by what remains, down first,
// then across, each pass rounded and clipped to 0 … 255. Down first as the library does: the passes
// ring past black and white on a page's text and are clipped, and in the other order a reduced
// page came out up to 28 levels from the library's. Every pixel is the one the same call for the
// whole `size` puts there. Throws std::bad_alloc when the working buffers cannot be had.
void resample_lanczos_part(const Image& source, Size size, Box part, Image& target, int left, int top);

// Whether enlarge_lanczos serves this change of size: neither side shrinks.
bool enlarges(Size from, Size to);

// Enlarging (lanczos_enlarge.cpp) has loops of its own over the same taps, seven per output, in
// 16-bit multiply-adds, across first. vips enlarges through its general affine transform: a card side taken from
// 1012 × 638 to the print sheet's 2112 × 1312 cost 140–200 ms of CPU there (about 60 ns a pixel),
// which made the resampling of five card pairs most of "PRINT NOW"; here about 25 instructions an
// RGB output pixel, each of up to 8 threads taking its own output rows.

// `source` resampled to the size of `box` and written into `target` (same mode) at `box`, which lies
// inside `target`; neither side shrinks. Throws std::bad_alloc when the working buffers cannot be had.
void enlarge_lanczos(const Image& source, Image& target, Box box);

// The part `part` of `source` enlarged to `size`, written into `target` with its top-left at (left,
// top): the same pixels as enlarge_lanczos to `size` would put there, but only the source rows and
// output columns under the part are computed.
void enlarge_lanczos_part(const Image& source, Size size, Box part, Image& target, int left, int top);

} // namespace detail

} // namespace imaging
