#pragma once
// The arithmetic of a card workspace, free of windows: where the card's sides lie on a rendered page,
// where its face photo lies on the front, what the file label shows, and the text sharpening of a
// side. Every box is (left, top, right, bottom) in whole pixels, right and bottom exclusive.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "print_studio/card_pair.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrolane {

// A box given as fractions: left and right of an image's width, top and bottom of its height.
struct FractionBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The box in pixels of an image of `size`: each product in double precision, truncated toward zero.
imaging::Box fraction_box(imaging::Size size, const FractionBox& fractions);

// The front and the back cut out of a rendered page, each an image of its own. A box that falls
// outside the page or has no area fails: such a cut would be no card at all.
util::Result<CardPair> cut_card_sides(const imaging::Image& page, const FractionBox& front, const FractionBox& back);

// What the operator reads when a side cut out of page `page` (counted from 1) holds no ink
// (imaging::holds_ink): a damaged or half-downloaded file renders white where the card should be.
std::string no_card_text(int page);

// The sides as they are when both hold ink; else fails with no_card_text of the page the blank side
// was cut from. A blank card must never be shown, queued or printed.
util::Result<CardPair> require_ink(CardPair sides, int front_page, int back_page);

// The fewest pixels a side may have across and down. A card side is hundreds of pixels each way at
// every workspace's scale; one smaller came from a page far smaller than a card (a thumbnail or a
// strip), and would reach the sheets as a smear enlarged tens of times.
inline constexpr int SMALLEST_SIDE_PX = 64;

// The sides as they are when both are at least SMALLEST_SIDE_PX each way; else fails, naming the side
// that is too small and its size.
util::Result<CardPair> require_card_size(CardPair sides);

// Text sharpening of a card side: an RGB copy, its sharpness raised by `sharpness`, then its contrast
// by `contrast` (1.0 leaves either unchanged).
imaging::Image enhance_document_text(const imaging::Image& img, double sharpness, double contrast);

// Where the face photo is looked for and how its box is found.
struct PhotoSearch {
    FractionBox rough;    // fractions of the front's size
    int ink_below = 240;  // a grey value below this is ink
    int margin = 2;       // pixels added round the ink, never past the rough box
};

// The photo box on `front`: the rough box narrowed to the ink inside it, widened by the margin and
// kept inside the rough box; the rough box itself when it holds no ink.
util::Result<imaging::Box> photo_box(const imaging::Image& front, const PhotoSearch& search);

// What the file label shows of a chosen file: the first 25 characters of its name, cut without a mark.
inline constexpr std::size_t FILE_LABEL_LENGTH = 25;
std::string file_label_text(const std::filesystem::path& path);

// Card boxes read from a card-box file, in pixels of a page rendered at `zoom`.
struct CropBoxes {
    std::vector<double> front;
    std::vector<double> back;
    double zoom = 0;
    friend bool operator==(const CropBoxes&, const CropBoxes&) = default;
};

// The boxes built into the Aadhaar workspace, used whenever the file cannot give its own.
CropBoxes builtin_crop_boxes();

// The boxes of entry "0" of "Aadhar Card" in the JSON file at `coords_file`, the zoom 4.0 when the
// entry has none; the built-in boxes when the file is missing, unreadable, not JSON or of another
// shape. Never fails.
CropBoxes read_crop_boxes(const std::filesystem::path& coords_file);

} // namespace kestrolane
