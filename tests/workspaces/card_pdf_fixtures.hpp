#pragma once
// Aadhaar-like card PDFs made on the spot: an A4 page with the card's front and back in the lower
// part of the page, where the workspaces cut them. The front carries a photo in the owner's own
// colour on a near-white card, lines of "text" and a blue strip along its bottom edge (the mark of a
// rounded PVC card); the back a dark square and a bar in the owner's colour.
#include "../pdf/pdf_fixtures.hpp"

#include <string>

namespace card_fixtures {

// A4 in points, as the citizens' downloads have it.
inline constexpr double A4_W = 595.2756;
inline constexpr double A4_H = 841.8898;

// Where the card's sides are printed, as fractions of the page (top and bottom measured from the top).
struct PageArea {
    double left, top, right, bottom;
};
inline constexpr PageArea FRONT_AREA { 0.09, 0.725, 0.485, 0.925 };
inline constexpr PageArea BACK_AREA { 0.51, 0.725, 0.92, 0.925 };

// Inside a side, as fractions of that side.
inline constexpr PageArea PHOTO_IN_FRONT { 0.08, 0.28, 0.24, 0.62 };
inline constexpr PageArea BLUE_STRIP_IN_FRONT { 0.0, 0.9, 1.0, 1.0 };

struct Rgb {
    double r, g, b;
};
// The owners of two different cards: their photos tell their cards apart.
inline constexpr Rgb PERSON_A { 0.55, 0.10, 0.10 };
inline constexpr Rgb PERSON_B { 0.10, 0.45, 0.15 };

// A fill of the part `inner` of the side `side` of an A4 page.
inline pdf_fixtures::Fill fill_in(const PageArea& side, const PageArea& inner, const Rgb& colour, double page_w = A4_W,
    double page_h = A4_H)
{
    double x0 = side.left + (side.right - side.left) * inner.left;
    double x1 = side.left + (side.right - side.left) * inner.right;
    double top = side.top + (side.bottom - side.top) * inner.top;
    double bottom = side.top + (side.bottom - side.top) * inner.bottom;
    return { { x0 * page_w, (1 - bottom) * page_h, x1 * page_w, (1 - top) * page_h }, colour.r, colour.g, colour.b };
}

inline pdf_fixtures::Page card_page(const Rgb& person, double page_w = A4_W, double page_h = A4_H)
{
    pdf_fixtures::Page page;
    page.media_box = { 0, 0, page_w, page_h };
    constexpr Rgb card { 0.98, 0.98, 0.98 };
    constexpr Rgb ink { 0.05, 0.05, 0.05 };
    auto add = [&](const PageArea& side, const PageArea& inner, const Rgb& colour) {
        page.fills.push_back(fill_in(side, inner, colour, page_w, page_h));
    };
    add(FRONT_AREA, { 0, 0, 1, 1 }, card);
    add(FRONT_AREA, PHOTO_IN_FRONT, person);
    for (double row : { 0.30, 0.40, 0.50, 0.60 })
        add(FRONT_AREA, { 0.40, row, 0.90, row + 0.04 }, ink);
    add(FRONT_AREA, BLUE_STRIP_IN_FRONT, { 0.10, 0.30, 0.80 });
    add(BACK_AREA, { 0, 0, 1, 1 }, card);
    add(BACK_AREA, { 0.10, 0.20, 0.35, 0.80 }, ink);
    add(BACK_AREA, { 0.45, 0.10, 0.95, 0.18 }, person);
    return page;
}

inline std::string card_pdf(const Rgb& person, double page_w = A4_W, double page_h = A4_H)
{
    return pdf_fixtures::build_pdf({ card_page(person, page_w, page_h) });
}

} // namespace card_fixtures
