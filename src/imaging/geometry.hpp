#pragma once
// Geometry: cutting, pasting, framing, turning and resampling whole images.
#include "imaging/color.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

namespace imaging {

// A box (left, top, right, bottom) in pixels; right and bottom are exclusive.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Box&, const Box&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

enum class Resample { Lanczos, Bicubic };

// A new image of the given size and mode, every pixel `color` (L takes the colour's grey level).
Image new_image(int width, int height, Mode mode, Color color);

// The pixels of `image` inside `box`; parts of the box outside the image are zero. An inverted box fails.
util::Result<Image> crop(const Image& image, Box box);

// Copies `source` onto `target` with its top-left corner at (x, y), clipped at the target's edges;
// the source is converted to the target's mode on the way.
void paste(Image& target, const Image& source, int x, int y);

// As paste, but each pixel is mixed by the L `mask` (0 keeps the target, 255 takes the source).
// A mask that is not L or not the source's size fails.
util::Status paste(Image& target, const Image& source, const Image& mask, int x, int y);

// The image inside a frame `border` pixels wide of `color` on all four sides.
Image expand(const Image& image, int border, Color color);

// The image turned counter-clockwise by `quarter_turns` × 90°, the canvas enlarged to hold it.
Image rotate(const Image& image, int quarter_turns);

// The image resampled to exactly width × height (at least 1 × 1).
util::Result<Image> resize(const Image& image, int width, int height, Resample filter = Resample::Lanczos);

// The part `region` of the image resampled to `size`, only that part computed, so a view of a large
// image at any zoom costs about what it shows. With Lanczos it is our own resampling (lanczos.hpp):
// exactly that part of the whole result, whatever the region; where it enlarges it is also exactly
// resize()'s, and where it reduces within a few levels of the library's resize (mostly within one).
// With Bicubic it is the library's resize cropped. The region must be non-empty and lie inside `size`.
util::Result<Image> resize_region(const Image& image, Size size, Box region, Resample filter = Resample::Lanczos);

// The image resampled to exactly the box's size (at least 1 × 1) and written into `target` at the
// box, converted to the target's mode; nothing else of `target` changes. A box that
// does not lie inside `target` fails. Saves the resized copy when the result goes onto a page.
util::Status resize_into(const Image& image, Image& target, Box box, Resample filter = Resample::Lanczos);

// Whether resize_part_into can draw the Lanczos resampling of `image` to `size` onto a target in
// `target_mode` a part at a time: when the program's own enlargement serves it (no side shrinks,
// the modes agree), as it serves resize_into.
bool resizes_in_parts(const Image& image, Size size, Mode target_mode);

// The part `part` (inside (0, 0)–size) of `image` resampled with Lanczos to `size`, written into
// `target` with its top-left corner at (left, top): the same pixels resize_into to a box of `size`
// puts there, computing only the source rows under the part. Only where resizes_in_parts holds,
// with the part inside `target` there; fails otherwise, or when memory runs out.
util::Status resize_part_into(const Image& image, Size size, Box part, Image& target, int left, int top);

// The size `thumbnail` gives: never larger than the image, aspect kept, the limiting side taking the
// box's length and the other side whichever whole length keeps the ratio closer (down on a tie), ≥ 1.
Size thumbnail_size(Size image, Size box);

// The image shrunk with Lanczos to fit within the box (see thumbnail_size); a fitting image is copied.
util::Result<Image> thumbnail(const Image& image, int max_width, int max_height);

// The size `contain` gives: the largest size with the image's aspect that fits the box, enlarging too;
// the other side rounded half to even, ≥ 1.
Size contain_size(Size image, Size box);

// The image resampled with Lanczos to contain_size.
util::Result<Image> contain(const Image& image, int box_width, int box_height);

// The region `fit` cuts: the largest box with the aspect width : height, with the fraction
// (centre_x, centre_y) of the surplus width and height left of and above it.
Box fit_box(Size image, Size target, double centre_x = 0.5, double centre_y = 0.5);

// That region resampled with Lanczos to exactly width × height.
util::Result<Image> fit(const Image& image, int width, int height, double centre_x = 0.5, double centre_y = 0.5);

} // namespace imaging
