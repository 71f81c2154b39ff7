/*
 * Holds one shown page and the crops cut from it, and keeps each crop, its fitted copies and its
 * box in step. install or select_page sets the page and empties the rest; store then fills a
 * mode's slot, and fitted makes display copies from it on demand. An operation that can fail does
 * its fallible work first and changes the members last, so a failure leaves the earlier state
 * standing.
 */
#include "manual_crop_studio/crop_session.hpp"

#include "manual_crop_studio/crop_geometry.hpp"
#include "manual_crop_studio/crop_loading.hpp"
#include "manual_crop_studio/crop_palette.hpp"
#include "imaging/pixel_maps.hpp"

#include <algorithm>

namespace manual_crop {
namespace {

// Front, Back and Photo are 0, 1 and 2, the indexes into both m_crops and m_views; a further mode
// needs both arrays enlarged.
std::size_t slot(CropMode mode) { return static_cast<std::size_t>(mode); }

} // namespace

std::string_view mode_value(CropMode mode)
{
    switch (mode) {
    case CropMode::Front:
        return "front";
    case CropMode::Back:
        return "back";
    case CropMode::Photo:
        return "photo";
    }
    return "photo";
}

std::string mode_caps(CropMode mode)
{
    std::string text(mode_value(mode));
    // The unsigned char parameter matters: toupper is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

CropMode parse_mode(std::string_view value)
{
    if (value == "front")
        return CropMode::Front;
    if (value == "back")
        return CropMode::Back;
    return CropMode::Photo;
}

const char* mode_colour(CropMode mode)
{
    switch (mode) {
    case CropMode::Front:
        return BLUE;
    case CropMode::Back:
        return GREEN;
    case CropMode::Photo:
        return ORANGE;
    }
    return ORANGE;
}

std::string mode_status(CropMode mode) { return "Mode: " + mode_caps(mode) + " — Please select the area on the document."; }

util::Result<std::string> CropSession::install(std::string path, pdf::PageCache pages)
{
    // Drawn from the incoming cache before any member is touched, so a failure leaves the old
    // document whole.
    auto first = pages.page(0);
    if (!first)
        return util::Error { render_failure_detail(0, first.error()) };
    // The old document goes before anything else is drawn from the new one.
    m_source = std::move(first).value();
    // m_source shares ownership of its page, so the picture shown does not depend on the cache
    // keeping it.
    m_pages = std::move(pages);
    m_path = std::move(path);
    m_index = 0;
    clear_all();
    return "Loaded successfully • " + std::to_string(m_pages->page_count()) + " page(s) ready.";
}

util::Status CropSession::select_page(int index, const Runner& run)
{
    // This also covers a session with no document: the page count is then 0, so m_pages is not
    // dereferenced below.
    if (!has_page(index))
        return util::Error { "Page " + std::to_string(index + 1) + " does not exist." };
    std::optional<util::Result<std::shared_ptr<const imaging::Image>>> drawn;
    // The result is written through a reference to a local, so `run` must have finished calling
    // this before it returns; a call left for later would write to a dead variable, and `drawn`
    // would be empty when it is read.
    const std::function<void()> draw = [this, index, &drawn] { drawn.emplace(m_pages->page(index)); };
    if (run)
        run(draw);
    else
        draw();
    auto& page = *drawn;
    if (!page)
        return util::Error { render_failure_detail(index, page.error()) };
    m_source = std::move(page).value();
    m_index = index;
    clear_all();
    return {};
}

imaging::Size CropSession::source_size() const
{
    const imaging::Image* page = source();
    return page ? imaging::Size { page->width(), page->height() } : imaging::Size {};
}

util::Result<std::string> CropSession::store(CropMode mode, imaging::Box box)
{
    const imaging::Image* page = source();
    if (!page)
        return util::Error { "Please upload a document first." };
    // The right and bottom edges may equal the page size: on a page 1000 wide, a box from 970 to
    // 1000 is accepted, one from 971 to 1000 is too narrow.
    if (box.left < 0 || box.top < 0 || box.right > page->width() || box.bottom > page->height() || box.width() < MIN_CROP_SIDE
        || box.height() < MIN_CROP_SIDE)
        return util::Error { TOO_SMALL_TEXT };
    auto cut = imaging::crop(*page, box);
    if (!cut)
        return cut.error();
    // The cut is tested before it is stored, so an empty selection does not cost the operator the
    // earlier crop.
    if (!imaging::holds_ink(*cut))
        return util::Error { NO_INK_TEXT };
    m_crops[slot(mode)] = std::move(cut).value();
    // Copies fitted from the previous crop must go with it, or fitted() would return the old
    // picture for the same box.
    m_views[slot(mode)].clear();
    // Overwriting in place keeps the order. Front, Back, then Front again stays Front, Back;
    // clearing Front before storing it again gives Back, Front.
    auto entry = std::find_if(m_boxes.begin(), m_boxes.end(), [mode](const auto& item) { return item.first == mode; });
    if (entry != m_boxes.end())
        entry->second = box;
    else
        m_boxes.emplace_back(mode, box);
    return "Selected " + mode_caps(mode) + " side.";
}

std::string CropSession::clear(CropMode mode)
{
    m_crops[slot(mode)].reset();
    m_views[slot(mode)].clear();
    std::erase_if(m_boxes, [mode](const auto& item) { return item.first == mode; });
    return "Cleared " + mode_caps(mode) + " selection.";
}

void CropSession::clear_all()
{
    for (auto& crop : m_crops)
        crop.reset();
    for (auto& views : m_views)
        views.clear();
    m_boxes.clear();
}

std::string CropSession::replace_photo(imaging::Image photo, std::vector<FittedView> views)
{
    // Views of a photo in another mode were fitted before its conversion: they are made again.
    if (photo.mode() != imaging::Mode::RGB)
        views.clear();
    m_crops[slot(CropMode::Photo)] = photo.mode() == imaging::Mode::RGB ? std::move(photo) : imaging::convert(photo, imaging::Mode::RGB);
    m_views[slot(CropMode::Photo)] = std::move(views);
    return ENHANCED_TEXT;
}

util::Result<const imaging::Image*> CropSession::fitted(CropMode mode, imaging::Size box)
{
    const imaging::Image* image = crop(mode);
    if (!image)
        return util::Error { "There is no " + mode_caps(mode) + " crop." };
    std::vector<FittedView>& views = m_views[slot(mode)];
    // Copies are matched by exact box size, so each new size adds one, kept until this mode's crop
    // changes.
    auto found = std::find_if(views.begin(), views.end(), [box](const FittedView& view) { return view.box == box; });
    if (found != views.end())
        return &found->image;
    auto made = fit_view(*image, box);
    if (!made)
        return made.error();
    // Adding to the vector can move its elements, so a pointer from an earlier call for this mode
    // may dangle after this one; use each pointer before asking for the next.
    return &views.emplace_back(FittedView { box, std::move(made).value() }).image;
}

util::Result<imaging::Image> fit_view(const imaging::Image& image, imaging::Size box)
{
    if (image.empty() || box.width < 1 || box.height < 1)
        return util::Error { "An empty image or box cannot be fitted." };
    const imaging::Size size = imaging::contain_size({ image.width(), image.height() }, box);
    // As a region of the whole: where a crop is reduced strongly, as a photo or a page is for these
    // boxes, the imaging layer's own Lanczos computes it in a tenth of the library's time.
    return imaging::resize_region(image, size, { 0, 0, size.width, size.height });
}

std::vector<FittedView> fitted_views(const imaging::Image& photo, const std::vector<imaging::Size>& boxes)
{
    std::vector<FittedView> views;
    // The result can be shorter than `boxes`, so its entries are matched by their own box, not by
    // position.
    for (const imaging::Size box : boxes)
        if (auto fitted = fit_view(photo, box))
            views.push_back({ box, std::move(fitted).value() });
    return views;
}

// The pointer refers to the session's own image and must not be kept across store, clear,
// replace_photo or a page change.
const imaging::Image* CropSession::crop(CropMode mode) const
{
    const auto& crop = m_crops[slot(mode)];
    return crop ? &*crop : nullptr;
}

bool CropSession::any_crop() const
{
    return std::any_of(m_crops.begin(), m_crops.end(), [](const auto& crop) { return crop.has_value(); });
}

std::optional<kestrolane::CardPair> CropSession::pair_copy() const
{
    if (!has_pair())
        return std::nullopt;
    // Real copies, so the pair outlives later changes to the session; has_pair() above guarantees
    // that both pointers are set.
    return kestrolane::CardPair { crop(CropMode::Front)->copy(), crop(CropMode::Back)->copy() };
}

} // namespace manual_crop
