#pragma once
// The two resizers' target-size search, written once: the highest JPEG quality that fits at full size,
// and when even the lowest quality does not fit (a PNG has no quality), the largest copy of the same
// proportions that fits, its smaller side never below the least side. Every candidate is measured by
// encoding it in memory with exactly the settings the file is written with, its DPI included, and the
// file is written from the measured bytes, so the size on disk is the size measured.
//
// The search bisects instead of stepping. A file's size falls as the quality or the pixel count falls,
// so one measurement that misses rules out everything above it and one that fits everything below.
// From the first size measured the scale that would fit is estimated (bytes grow about with the pixel
// count), and the next candidates close in on it from both sides; a large image is first measured as
// a downscaled copy, because when that copy already misses, so does the whole image, and encoding a
// 12-megapixel page in full to learn that costs more than the rest of the search.
//
// The search never hands back a candidate it has not measured, and says whether the target was met:
// a resizer that reports success for a file over its limit has failed the operator.
// Each resizer keeps its own bounds in a table (DOC_EXPORT_SEARCH, PHOTO_SIGNATURE_SEARCH).
#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace doc_resize {

enum class TargetFormat { Jpeg, Png };

struct TargetSearchSteps {
    int highest_quality; // the first JPEG quality is the smaller of this and the caller's
    int lowest_quality;  // the quality is never lowered below this; beyond it the image shrinks
    int least_side;      // no shrink makes the smaller side shorter than this
};

// JPEG's JFIF header holds the density in 16 bits.
inline constexpr int MAX_FILE_DPI = 65535;

inline constexpr TargetSearchSteps DOC_EXPORT_SEARCH { 95, 43, 80 };
inline constexpr TargetSearchSteps PHOTO_SIGNATURE_SEARCH { 92, 42, 80 };

// `image` resampled to exactly `size` with Lanczos, the fastest way for the reduction asked.
util::Result<imaging::Image> resampled(const imaging::Image& image, imaging::Size size);
// The part `box` of `image` resampled to `size`. Where each side is reduced 4 times or more, the whole
// image is reduced in the box's scale and only the box's part is computed, with no copy of the box
// (the part lies within half an output pixel of the box, its edges resampled from the pixels round
// it); otherwise the box is cut and resampled.
util::Result<imaging::Image> resampled_part(const imaging::Image& image, imaging::Box box, imaging::Size size);

// Refuses a DPI a file cannot carry, naming it: "The DPI must be a whole number from 1 to 65535, not 0."
util::Status check_file_dpi(int dpi);

// The encoder settings of a resizer's files; the search measures with them and the file is written
// with them.
imaging::JpegOptions target_jpeg_options(int quality, int dpi);
imaging::PngOptions target_png_options(int dpi);

// The size of the same proportions whose smaller side is `smaller_side` (the other side rounded, at
// least 1). The smaller side of `size` itself gives `size`.
imaging::Size proportional_size(imaging::Size size, int smaller_side);
// The least size a search shrinks `size` to: the smaller side at `least_side`; `size` itself when its
// smaller side is not longer than that (a search never enlarges).
imaging::Size least_size(imaging::Size size, const TargetSearchSteps& steps);

struct SearchTry {
    imaging::Size size;
    int quality = 0; // 0 for PNG
    std::size_t bytes = 0;
};

struct TargetSearchResult {
    imaging::Size size;                  // of the candidate to write
    int quality = 0;                     // its JPEG quality; 0 for PNG
    bool met = false;                    // it is no larger than the target
    std::vector<std::uint8_t> encoded;   // its file, as measured
    std::vector<SearchTry> tries;        // every candidate measured, in order
};

// Searches for the candidate to write for `target_bytes`: met, the largest fitting one found; not met,
// the least size at the lowest quality, which is the smallest file the search can make. Never changes
// `image`.
util::Result<TargetSearchResult> search_target_size(const imaging::Image& image, TargetFormat format,
    std::int64_t target_bytes, int quality, int dpi, const TargetSearchSteps& steps);

// "56.4 KB" (or "1.50 MB" from a megabyte up): how the reports name a file size.
std::string file_size_text(std::uint64_t bytes);

// The warning a resizer shows when it wrote a file over its target: the size reached and the target.
std::string target_missed_text(imaging::Size reached, std::uint64_t written_bytes, std::uint64_t target_bytes);

// What a success report adds when the file's pixels differ from the size asked for (a target met only
// by shrinking): "\nTo meet the target size it was saved at 81 × 105px (asked for 413 × 531px)."; empty
// when they are the same.
std::string shrunk_to_meet_text(imaging::Size written, imaging::Size asked);

// What a resizer wrote: the pixel size, the size of the file on disk and the target it was meant for.
struct SavedFile {
    imaging::Size size;
    std::uint64_t bytes = 0;
    std::optional<std::int64_t> target;
    int quality = 0; // JPEG
    bool over_target() const { return target && bytes > static_cast<std::uint64_t>(*target); }
};

// Writes `image` to `path` as JPEG (at `quality` without a target) or PNG with the DPI, brought under
// the target by the search first when there is one; the report measures the file as written. A DPI
// below 1 or above the JFIF limit is refused before anything is encoded.
util::Result<SavedFile> save_with_target(const imaging::Image& image, const std::string& path, TargetFormat format,
    int dpi, std::optional<std::int64_t> target, int quality, const TargetSearchSteps& steps);

} // namespace doc_resize
