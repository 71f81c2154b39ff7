#pragma once
// The manual crop studio's state under its window: the document's pages (drawn when shown), the page
// shown, the crop mode and the three crops (front, back, photo) with their boxes. Every crop is cut
// from the page shown, so a page change drops them all. Operations return the status line's text; the window only
// shows it.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "pdf/page_cache.hpp"
#include "print_studio/card_pair.hpp"
#include "util/result.hpp"

#include <array>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace manual_crop {

enum class CropMode { Front, Back, Photo };
inline constexpr std::array<CropMode, 3> CROP_MODES { CropMode::Front, CropMode::Back, CropMode::Photo };

// "front", "back", "photo": the value the radio buttons carry.
std::string_view mode_value(CropMode mode);
// "FRONT", "BACK", "PHOTO": how status texts name a mode.
std::string mode_caps(CropMode mode);
// The mode of a radio value; anything else is the photo, as the next-step dialog counts it.
CropMode parse_mode(std::string_view value);
// The mode's colour: front blue, back green, photo orange.
const char* mode_colour(CropMode mode);

inline constexpr const char* READY_TEXT = "Ready - Please upload a document to begin.";
inline constexpr const char* TOO_SMALL_TEXT = "Selection too small. Please select a larger area.";
inline constexpr const char* NO_INK_TEXT = "Nothing is printed in this selection. Please select the card area.";
inline constexpr const char* ENHANCED_TEXT = "Photo Enhanced Successfully";

// "Mode: PHOTO — Please select the area on the document."
std::string mode_status(CropMode mode);

// A crop resampled to fit a box (fit_view), made where the crop is made so that the
// window showing it need not resample the whole photo again.
struct FittedView {
    imaging::Size box;
    imaging::Image image;
};

// The image resampled with Lanczos to contain_size of the box: imaging::contain's picture, within one
// level. Fails for an empty image or box.
util::Result<imaging::Image> fit_view(const imaging::Image& image, imaging::Size box);

// Each box the photo fits into, with the photo fitted to it; a box it cannot be fitted to (memory
// ran out) is left out, for whoever shows it to make again.
std::vector<FittedView> fitted_views(const imaging::Image& photo, const std::vector<imaging::Size>& boxes);

class CropSession {
public:
    // Takes the pages of a newly loaded document (at least one), shows the first and drops the crops.
    // Returns "Loaded successfully • N page(s) ready."; when the first page cannot be drawn, its
    // render error's detail, and the document shown before stays.
    util::Result<std::string> install(std::string path, pdf::PageCache pages);
    // Whether the document has a page `index`.
    bool has_page(int index) const { return index >= 0 && index < page_count(); }
    // Shows page `index` (drawn now when it is not kept) and drops the crops. A page that cannot be
    // drawn fails with its render error's detail, and the page shown stays, crops and all. The
    // drawing is handed to `run` (the window runs it on a worker while it waits); it touches only
    // the page cache, and the session changes only after `run` returns.
    using Runner = std::function<void(const std::function<void()>&)>;
    util::Status select_page(int index, const Runner& run = {});

    bool loaded() const { return m_source != nullptr; }
    int page_count() const { return m_pages ? m_pages->page_count() : 0; }
    const std::optional<std::string>& path() const { return m_path; }
    int page_index() const { return m_index; }
    const imaging::Image* source() const { return m_source.get(); }
    imaging::Size source_size() const;
    // The document's pages as drawn so far, for tests and benchmarks; none before a load.
    const pdf::PageCache* page_cache() const { return m_pages ? &*m_pages : nullptr; }

    CropMode mode() const { return m_mode; }
    void set_mode(CropMode mode) { m_mode = mode; }

    // Cuts `box` out of the page shown as the crop of `mode`, replacing that mode's crop and box.
    // Fails with the status text, keeping the earlier crop, when there is no page, when the box is
    // under 30 px either way or leaves the page, or when nothing is printed inside it.
    util::Result<std::string> store(CropMode mode, imaging::Box box);
    // Drops the crop of `mode` (if any): "Cleared FRONT selection."
    std::string clear(CropMode mode);
    // Drops every crop; the pages stay.
    void clear_all();
    // The enhanced photo replaces the photo crop, its box kept: ENHANCED_TEXT. `views` are fitted
    // copies of this photo (fitted_views), kept as fitted() would make them.
    std::string replace_photo(imaging::Image photo, std::vector<FittedView> views = {});

    const imaging::Image* crop(CropMode mode) const;
    // The crop of `mode` fitted to `box` (fit_view), made at the first call for that box and
    // kept while the crop stays: the result previews and the final preview show the same crops
    // again at every redraw. The image lives until the next change of the crops or the next call.
    // Fails when there is no such crop or the box is empty.
    util::Result<const imaging::Image*> fitted(CropMode mode, imaging::Size box);
    bool any_crop() const;
    bool has_pair() const { return crop(CropMode::Front) && crop(CropMode::Back); }
    // Copies of the front and back, for the queue or a sheet; nothing without both.
    std::optional<kestrolane::CardPair> pair_copy() const;
    // The saved boxes in the order each mode's box was first stored since it was last removed.
    const std::vector<std::pair<CropMode, imaging::Box>>& boxes() const { return m_boxes; }

private:
    std::optional<pdf::PageCache> m_pages;
    std::shared_ptr<const imaging::Image> m_source; // the page shown, held while it is shown
    std::optional<std::string> m_path;
    int m_index = 0;
    CropMode m_mode = CropMode::Front;
    std::array<std::optional<imaging::Image>, 3> m_crops;
    std::array<std::vector<FittedView>, 3> m_views; // of each crop, dropped with it
    std::vector<std::pair<CropMode, imaging::Box>> m_boxes;
};

} // namespace manual_crop
