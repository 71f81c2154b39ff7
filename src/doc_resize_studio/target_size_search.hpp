#pragma once
// The two resizers' target-size search, written once: lower the JPEG quality step by step, then shrink
// the image step by step, measuring every candidate by encoding it in memory with exactly the settings
// the file is written with (its DPI included), until one fits or the image is down to its least size.
// Each resizer keeps its own steps in a table (DOC_EXPORT_SEARCH, PHOTO_SIGNATURE_SEARCH).
//
// The search never hands back a candidate it has not measured, and says whether the target was met:
// a resizer that reports success for a file over its limit has failed the operator.
#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doc_resize {

enum class TargetFormat { Jpeg, Png };

struct TargetSearchSteps {
    int highest_quality;   // the first JPEG quality is the smaller of this and the caller's
    int quality_step;      // lowered by this after a miss…
    int lower_while_above; // …while the quality is above this
    double shrink_factor;  // each side × this, truncated, per shrink
    int least_side;        // no shrink makes a side shorter than this
};

// JPEG's JFIF header holds the density in 16 bits.
inline constexpr int MAX_FILE_DPI = 65535;

inline constexpr TargetSearchSteps DOC_EXPORT_SEARCH { 95, 7, 45, 0.88, 80 };
inline constexpr TargetSearchSteps PHOTO_SIGNATURE_SEARCH { 92, 5, 45, 0.9, 80 };

// The encoder settings of a resizer's files; the search measures with them and the file is written
// with them, so the written size is the measured one.
imaging::JpegOptions target_jpeg_options(int quality, int dpi);
imaging::PngOptions target_png_options(int dpi);

// The size the next shrink gives; equal to `size` only at least_side × least_side.
imaging::Size shrunk_size(imaging::Size size, const TargetSearchSteps& steps);

struct SearchTry {
    imaging::Size size;
    int quality = 0; // 0 for PNG
    std::size_t bytes = 0;
};

struct TargetSearchResult {
    std::optional<imaging::Image> image; // absent: the input itself was the last candidate
    int quality = 0;                     // the JPEG quality of the last candidate
    bool met = false;
    std::vector<SearchTry> tries; // every candidate measured, in order; the last is the one to write
};

// Searches for a candidate of at most `target_bytes`. Never changes `image`.
util::Result<TargetSearchResult> search_target_size(const imaging::Image& image, TargetFormat format,
    std::int64_t target_bytes, int quality, int dpi, const TargetSearchSteps& steps);

// "56.4 KB" (or "1.50 MB" from a megabyte up): how the reports name a file size.
std::string file_size_text(std::uint64_t bytes);

// The warning a resizer shows when it wrote a file over its target: the size reached and the target.
std::string target_missed_text(imaging::Size reached, std::uint64_t written_bytes, std::uint64_t target_bytes);

} // namespace doc_resize

namespace doc_resize {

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
