/*
 * Turns a rendered page into card sides and checks them, finds the photo on a front, and reads
 * crop boxes from a JSON file. Fractions become pixels through fraction_box, for the sides and the
 * photo alike. The two require functions are filters: they take a pair and hand it on unchanged or
 * fail with a text for the operator. Errors travel as results, except in read_crop_boxes, which
 * falls back to built-in values.
 */
#include "workspaces/card_extraction.hpp"

#include "imaging/enhance.hpp"
#include "imaging/pixel_maps.hpp"
#include "print_studio/config_reader.hpp"
#include "util/path_text.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrolane {
namespace {

int truncated(double length, double fraction)
{
    return static_cast<int>(std::trunc(length * fraction));
}

// Refuses a box that crosses the page's edge instead of clamping it, since a clamped side would be
// a card with a part missing.
util::Result<imaging::Image> cut_side(const imaging::Image& page, imaging::Box box, const char* side)
{
    if (box.left < 0 || box.top < 0 || box.right > page.width() || box.bottom > page.height() || box.width() <= 0
        || box.height() <= 0)
        return util::Result<imaging::Image>::failure(std::string("The page is too small to hold the card's ") + side + ".");
    return imaging::crop(page, box);
}

// The numbers of a JSON array, or nothing when it is not an array of numbers.
std::optional<std::vector<double>> numbers_of(const ConfigRecord& value)
{
    // One element that is not a number rejects the whole array. An empty array gives an empty
    // vector, not nothing.
    if (!value.is_array())
        return std::nullopt;
    std::vector<double> numbers;
    for (const auto& element : value) {
        if (!element.is_number())
            return std::nullopt;
        numbers.push_back(element.get<double>());
    }
    return numbers;
}

} // namespace

// Each edge is truncated by itself, so two boxes that share a fraction meet without a gap or an
// overlap.
imaging::Box fraction_box(imaging::Size size, const FractionBox& fractions)
{
    return { truncated(size.width, fractions.left), truncated(size.height, fractions.top),
        truncated(size.width, fractions.right), truncated(size.height, fractions.bottom) };
}

util::Result<CardPair> cut_card_sides(const imaging::Image& page, const FractionBox& front, const FractionBox& back)
{
    imaging::Size size { page.width(), page.height() };
    auto front_side = cut_side(page, fraction_box(size, front), "front");
    if (!front_side)
        return front_side.error();
    auto back_side = cut_side(page, fraction_box(size, back), "back");
    if (!back_side)
        return back_side.error();
    return CardPair { std::move(*front_side), std::move(*back_side) };
}

std::string no_card_text(int page)
{
    return "No card was found on page " + std::to_string(page) + ". The file may be damaged or not fully downloaded.";
}

util::Result<CardPair> require_card_size(CardPair sides)
{
    // The pairs hold pointers, so no image is copied for the test. Falling short in one direction
    // is enough to fail: 64 x 64 passes, 63 x 400 does not.
    for (const auto& [side, name] : { std::pair { &sides.front, "front" }, std::pair { &sides.back, "back" } }) {
        if (side->width() < SMALLEST_SIDE_PX || side->height() < SMALLEST_SIDE_PX)
            return util::Error { std::string("The card's ") + name + " is only " + std::to_string(side->width()) + " x "
                + std::to_string(side->height()) + " pixels, too small to be a card. The file may be a thumbnail or damaged." };
    }
    return sides;
}

// The page numbers serve only the error text. When both sides are blank, the front's page is the
// one named.
util::Result<CardPair> require_ink(CardPair sides, int front_page, int back_page)
{
    if (!imaging::holds_ink(sides.front))
        return util::Error { no_card_text(front_page) };
    if (!imaging::holds_ink(sides.back))
        return util::Error { no_card_text(back_page) };
    return sides;
}

imaging::Image enhance_document_text(const imaging::Image& img, double sharpness, double contrast)
{
    // Sharpening comes before contrast, so the contrast step also acts on the edges that
    // sharpening has raised; swapping them would change the result.
    imaging::Image rgb = imaging::convert(img, imaging::Mode::RGB);
    return imaging::enhance_contrast(imaging::enhance_sharpness(rgb, sharpness), contrast);
}

util::Result<imaging::Box> photo_box(const imaging::Image& front, const PhotoSearch& search)
{
    imaging::Box rough = fraction_box({ front.width(), front.height() }, search.rough);
    if (rough.width() <= 0 || rough.height() <= 0)
        return util::Result<imaging::Box>::failure("The card's front is too small to hold a photo.");
    auto cut = imaging::crop(front, rough);
    if (!cut)
        return cut.error();
    // Maps ink to 255 and leaves paper at 0, so that the bounding box of the mask is that of the
    // ink. With ink_below 240, greys 0 to 239 count as ink; the second bound keeps a larger
    // setting inside the table.
    std::array<std::uint8_t, 256> ink_table {};
    for (int grey = 0; grey < search.ink_below && grey < 256; ++grey)
        ink_table[static_cast<std::size_t>(grey)] = 255;
    auto mask = imaging::apply_lut(imaging::to_grey(*cut), ink_table);
    if (!mask)
        return mask.error();
    std::optional<imaging::Box> ink = imaging::bounding_box(*mask);
    if (!ink)
        return rough;
    // The ink box is relative to the cut, so the rough box's corner is added back. With a rough
    // box of (57, 205, 433, 666) and ink at (1, 10, 376, 400), margin 2 gives (57, 213, 433, 607):
    // left and right stop at the rough box.
    return imaging::Box {
        rough.left + std::max(0, ink->left - search.margin),
        rough.top + std::max(0, ink->top - search.margin),
        rough.left + std::min(rough.width(), ink->right + search.margin),
        rough.top + std::min(rough.height(), ink->bottom + search.margin),
    };
}

std::string file_label_text(const std::filesystem::path& path)
{
    // A name that is not UTF-8 still shows, its bad bytes as U+FFFD.
    return utf8::sanitize(utf8::first(util::utf8_of(path.filename()), FILE_LABEL_LENGTH));
}

// Pixels of a page at zoom 4, so the boxes mean nothing without that zoom: left edge 197 lies at
// 49.25 points.
CropBoxes builtin_crop_boxes()
{
    return { { 197.0, 2293.0, 1200.0, 2931.0 }, { 1248.0, 2292.0, 2252.0, 2931.0 }, 4.0 };
}

// The boxes and the zoom are taken from the file together or not at all, because mixing the file's
// boxes with built-in ones could combine different scales. Each level is checked to be an object
// holding the key before it is indexed.
CropBoxes read_crop_boxes(const std::filesystem::path& coords_file)
{
    // The same bounded reader and parser as the configuration file: a hostile file can neither be
    // huge nor nested deep enough to exhaust the stack.
    ConfigFileText file = read_config_text(coords_file.string());
    if (file.kind != ConfigFileText::Kind::Read)
        return builtin_crop_boxes();
    std::optional<ConfigRecord> document = parse_config_text(file.text);
    if (!document || !document->is_object() || !document->contains("Aadhar Card"))
        return builtin_crop_boxes();
    const ConfigRecord& card = (*document)["Aadhar Card"];
    if (!card.is_object() || !card.contains("0"))
        return builtin_crop_boxes();
    const ConfigRecord& entry = card["0"];
    if (!entry.is_object() || !entry.contains("front") || !entry.contains("back"))
        return builtin_crop_boxes();
    auto front = numbers_of(entry["front"]);
    auto back = numbers_of(entry["back"]);
    if (!front || !back)
        return builtin_crop_boxes();
    double zoom = 4.0;
    // A missing zoom means 4.0, but one that is present and not a number discards the file's boxes
    // too, as their scale is then unknown.
    if (entry.contains("zoom")) {
        if (!entry["zoom"].is_number())
            return builtin_crop_boxes();
        zoom = entry["zoom"].get<double>();
    }
    return { std::move(*front), std::move(*back), zoom };
}

} // namespace kestrolane
