#pragma once
// The arithmetic of a passport sheet: which layout a layout text names, the photo size at 300 dpi,
// how many photos go across and down, and where each one lands. No window and no pixels here, so
// every layout can be held against its table without a display.
#include "imaging/geometry.hpp"
#include "util/result.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrolane {

inline constexpr double PASSPORT_DPI = 300;

// The entries of the layout list, in the order it shows them.
inline constexpr std::array<const char*, 5> PASSPORT_LAYOUTS = {
    "4x6 Inch - Portrait (6 Photos) - 3.5x4.5cm",
    "4x6 Inch - Landscape (8 Photos) - 3.5x4.5cm",
    "4x6 Inch - Mini Passport (10 Photos) - 3x4cm",
    "A4 Size - Full Sheet (30 Photos)",
    "⚙️ CUSTOM MANUAL SIZE & GRID",
};
// What the layout list shows before the operator picks an entry; it reads as the portrait layout.
inline constexpr const char* PASSPORT_INITIAL_LAYOUT = "4x6 Inch - Portrait (6 Photos)";
inline constexpr const char* CUSTOM_LAYOUT_MARK = "CUSTOM";

inline constexpr std::array<const char*, 3> CUSTOM_PAPERS = { "4x6 Portrait", "4x6 Landscape", "A4 Portrait" };
inline constexpr const char* CUSTOM_PAPER_DEFAULT = "A4 Portrait";
inline constexpr const char* CUSTOM_WIDTH_DEFAULT = "3.5";
inline constexpr const char* CUSTOM_HEIGHT_DEFAULT = "4.5";

// Papers at 300 dpi.
inline constexpr imaging::Size PAPER_4X6_PORTRAIT { 1200, 1800 };
inline constexpr imaging::Size PAPER_4X6_LANDSCAPE { 1800, 1200 };
inline constexpr imaging::Size PAPER_A4_PORTRAIT { 2480, 3508 };

// The nominal photo of 3.5 x 4.5 cm, also what an unreadable custom size falls back to.
inline constexpr imaging::Size PASSPORT_PHOTO { 413, 531 };
inline constexpr imaging::Size MINI_PHOTO { 350, 467 };

// The black frame round every photo, outside its nominal size.
inline constexpr int PHOTO_FRAME = 2;

// A point on the sheet in pixels, from its top-left corner.
struct SheetPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const SheetPoint&, const SheetPoint&) = default;
};

struct PassportLayout {
    imaging::Size paper;
    imaging::Size photo; // nominal, without the frame
    int cols = 1;
    int rows = 1;
    bool packed = false; // the mini layout: a centred block with fixed small gaps
};

// The custom layout's paper: "4x6 Portrait", "4x6 Landscape", anything else A4 upright.
imaging::Size custom_paper_size(std::string_view paper);

// Centimetres at 300 dpi, the fraction dropped: 3.5 → 413, 4.5 → 531.
double cm_to_px(double cm);

// The layout that `layout_text` names (the first of the fixed layouts whose mark it contains; the
// custom one otherwise, sized from the three custom texts). A custom size that comes out at 0 px
// or less fails: no photo of that size can be made.
util::Result<PassportLayout> passport_layout(std::string_view layout_text, std::string_view custom_paper,
    std::string_view custom_w, std::string_view custom_h);

// Top-left corners of the framed photos (`framed` is the photo with its frame) on the paper, row by
// row; a photo that would cross the right or bottom edge is left out whole.
std::vector<SheetPoint> photo_positions(const PassportLayout& layout, imaging::Size framed);

// The size of the sheet's preview on a canvas of `canvas`: within the canvas less 10 px each way,
// aspect kept, never enlarged. A canvas side below 10 (not laid out yet) counts as 500. Nothing
// when the box left for the preview is empty.
std::optional<imaging::Size> preview_size(imaging::Size sheet, imaging::Size canvas);
// The canvas size preview_size worked with, for centring the preview.
imaging::Size laid_out_canvas(imaging::Size canvas);

// Whether a page must be turned a quarter turn to lie the way the printable area does: one is
// wider than high and the other higher than wide. A square area or page is never turned.
bool needs_quarter_turn(imaging::Size printable_area, imaging::Size page);

} // namespace kestrolane
