/*
 * Measures ink on a grey copy, then crops the original by the box found. Splitting a page measures
 * twice, over the whole page and again inside each half, so front and back can differ in size.
 */
#include "workspaces/card_tightening.hpp"

#include "imaging/pixel_maps.hpp"

#include <algorithm>

namespace kestrolane {

std::optional<imaging::Box> ink_box(const imaging::Image& image, int threshold)
{
    imaging::Image grey = imaging::to_grey(image);
    // `right` still at -1 after the scan means no row held ink.
    int left = grey.width(), top = grey.height(), right = -1, bottom = -1;
    for (int y = 0; y < grey.height(); ++y) {
        const std::uint8_t* row = grey.row(y);
        int first = 0;
        while (first < grey.width() && row[first] > threshold)
            ++first;
        if (first == grey.width())
            continue;
        int last = grey.width() - 1;
        // Needs no bounds check: the ink at `first` stops it at the latest.
        while (row[last] > threshold)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0)
        return std::nullopt;
    return imaging::Box { left, top, right + 1, bottom + 1 };
}

imaging::Image get_tight_card(const imaging::Image& region)
{
    std::optional<imaging::Box> box = ink_box(region);
    if (!box)
        return region.copy();
    // A 9-pixel side shrinks to 1; at 8 or less the inset would leave nothing, so neither
    // direction is trimmed.
    if (box->width() > 2 * TIGHT_INSET && box->height() > 2 * TIGHT_INSET)
        *box = { box->left + TIGHT_INSET, box->top + TIGHT_INSET, box->right - TIGHT_INSET, box->bottom - TIGHT_INSET };
    // The box lies inside the region, so the crop cannot fail.
    auto card = imaging::crop(region, *box);
    return std::move(*card);
}

util::Result<CardPair> split_ink_block(imaging::Image page)
{
    std::optional<imaging::Box> block = ink_box(page);
    if (!block) {
        imaging::Image front = page.copy();
        return CardPair { std::move(front), std::move(page) };
    }
    if (block->height() < 2)
        return util::Result<CardPair>::failure("The page's ink is one row high: it holds no card to split.");
    // Rows 10 to 15 exclusive split at 12: two rows in front, three behind.
    int mid_y = block->top + block->height() / 2;
    auto top = imaging::crop(page, { block->left, block->top, block->right, mid_y });
    auto bottom = imaging::crop(page, { block->left, mid_y, block->right, block->bottom });
    // The block's first and last rows hold ink, so neither half is blank.
    return CardPair { get_tight_card(*top), get_tight_card(*bottom) };
}

} // namespace kestrolane
