#pragma once
// Enlarging with Lanczos (a = 3) as two separable fixed-point passes; internal to the imaging layer.
// vips enlarges through its general affine transform: a card side taken from 1012 × 638 to the
// print sheet's 2112 × 1312 cost 140–200 ms of CPU there (about 60 ns a pixel), which made the
// resampling of five card pairs most of "PRINT NOW". Here both passes are the same weighted sum of
// seven whole lines in 16-bit multiply-adds (the pass across turns blocks of rows on their side to
// get there), about 25 instructions an RGB output pixel, and each of up to 8 threads takes its
// own output rows across and down through a buffer that stays in the cache. Shrinking stays with
// vips, whose reduction is fast and well tested.
#include "imaging/geometry.hpp"

namespace imaging::detail {

// Whether enlarge_lanczos serves this change of size: neither side shrinks.
bool enlarges(Size from, Size to);

// `source` resampled to the size of `box` and written into `target` (same mode) at `box`, which
// lies inside `target`. Pixel centres sit at (i + 0.5) × scale; edges repeat; weights sum exactly
// to one, so a flat image stays flat. Throws std::bad_alloc when the working buffers cannot be had.
void enlarge_lanczos(const Image& source, Image& target, Box box);

// The part `part` of `source` enlarged to `size`, written into `target` with its top-left at (left,
// top): the same pixels as enlarge_lanczos to `size` would put there, but only the source rows and
// output columns under the part are computed, so a zoomed view costs what it shows.
void enlarge_lanczos_part(const Image& source, Size size, Box part, Image& target, int left, int top);

} // namespace imaging::detail
