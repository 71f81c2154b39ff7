#include "manual_crop_studio/crop_session.hpp"

#include "manual_crop_studio/crop_geometry.hpp"
#include "manual_crop_studio/crop_loading.hpp"
#include "manual_crop_studio/crop_palette.hpp"
#include "imaging/pixel_maps.hpp"

#include <algorithm>

namespace manual_crop {
namespace {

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
    auto first = pages.page(0);
    if (!first)
        return util::Error { render_failure_detail(0, first.error()) };
    // The old document goes before anything else is drawn from the new one.
    m_source = std::move(first).value();
    m_pages = std::move(pages);
    m_path = std::move(path);
    m_index = 0;
    clear_all();
    return "Loaded successfully • " + std::to_string(m_pages->page_count()) + " page(s) ready.";
}

util::Status CropSession::select_page(int index)
{
    if (!has_page(index))
        return util::Error { "Page " + std::to_string(index + 1) + " does not exist." };
    auto page = m_pages->page(index);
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
    if (box.left < 0 || box.top < 0 || box.right > page->width() || box.bottom > page->height() || box.width() < MIN_CROP_SIDE
        || box.height() < MIN_CROP_SIDE)
        return util::Error { TOO_SMALL_TEXT };
    auto cut = imaging::crop(*page, box);
    if (!cut)
        return cut.error();
    if (!imaging::holds_ink(*cut))
        return util::Error { NO_INK_TEXT };
    m_crops[slot(mode)] = std::move(cut).value();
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
    std::erase_if(m_boxes, [mode](const auto& item) { return item.first == mode; });
    return "Cleared " + mode_caps(mode) + " selection.";
}

void CropSession::clear_all()
{
    for (auto& crop : m_crops)
        crop.reset();
    m_boxes.clear();
}

std::string CropSession::replace_photo(imaging::Image photo)
{
    m_crops[slot(CropMode::Photo)] = photo.mode() == imaging::Mode::RGB ? std::move(photo) : imaging::convert(photo, imaging::Mode::RGB);
    return ENHANCED_TEXT;
}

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
    return kestrolane::CardPair { crop(CropMode::Front)->copy(), crop(CropMode::Back)->copy() };
}

} // namespace manual_crop
