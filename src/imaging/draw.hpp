#pragma once
// Drawing on an image in place: straight lines, rectangles and rounded rectangles, hard-edged.
#include "imaging/color.hpp"
#include "imaging/image.hpp"

#include <optional>

namespace imaging {

// A rectangle given by two corner pixels, both inclusive: (0, 0)-(w, h) reaches one pixel past the
// last column and row of a w × h image, and that part is clipped.
struct Rect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

// Dashes along a line: `on` pixels drawn, `off` left out, starting with a dash; on = 0 is a solid line.
struct Dash {
    int on = 0;
    int off = 0;
};

// How a shape is painted: its inside with `fill`, a band `width` pixels wide inside its edge with `outline`.
struct Paint {
    std::optional<Color> fill;
    std::optional<Color> outline;
    int width = 1;
};

// A line from (x0, y0) to (x1, y1), both ends included, `width` pixels across. A horizontal or vertical
// line of width w covers the rows or columns −⌊(w−1)/2⌋ … ⌈(w−1)/2⌉ around it.
void draw_line(Image& image, int x0, int y0, int x1, int y1, Color color, int width = 1, Dash dash = {});

// A rectangle over the inclusive box.
void draw_rectangle(Image& image, Rect box, const Paint& paint);

// A rectangle over the inclusive box whose corners are quarter circles of `radius` (limited to half
// the box); a pixel belongs to a corner when its centre lies within `radius` of the arc's centre.
// The outline is the shape less the same shape shrunk by `width` (its radius shrunk by `width` too).
void draw_rounded_rectangle(Image& image, Rect box, int radius, const Paint& paint);

} // namespace imaging
