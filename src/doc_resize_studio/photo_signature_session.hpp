#pragma once
// The photo and signature resizer's state under its window: the loaded image (upright, RGB), its path,
// the crop box and the drag in progress, and the save. The window reads its form fields into the
// plain values below, calls one operation and shows the texts it gets back; nothing here knows Tk.
#include "doc_resize_studio/crop_box_geometry.hpp"
#include "doc_resize_studio/photo_output_size.hpp"
#include "doc_resize_studio/target_size_search.hpp"
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

#include <optional>
#include <string>

namespace doc_resize {

// The proposed output name: the source's file name less its extension, then "_resized"
// ("resized_image" without a source).
std::string proposed_output_name(const std::optional<std::string>& source_path);
// The last component of a path, after its last "/" or "\".
std::string last_path_component(const std::string& path);

// What the save reads from the form, as typed.
struct SaveFields {
    SizeFields size;
    bool keep_ratio = true;
    bool exact_ratio = true;
    std::string output = "JPG";
    std::string target = "100";
    std::string target_unit = "KB";
};

// The size a save makes and the region it cuts, checked before the save dialog opens.
struct OutputPlan {
    imaging::Size size;
    int dpi = 300;
    std::optional<std::string> corrected_height; // the height field's new text when the ratio rule changed it
    imaging::Box cut;                            // the crop box as it is cut
    bool box_snapped = false;                    // the box was brought to the output's proportions
};

// What a finished save shows.
struct SaveReport {
    std::string status;
    std::string info;
    bool over_target = false;
    std::string message; // the success text (naming the pixels when a shrink met the target), or the
                         // warning naming the size reached
};

// The DPI field's refusal: a file carries a DPI from 1 to MAX_FILE_DPI.
std::string dpi_refusal_text(const std::string& dpi_text);

class PhotoSignatureSession {
public:
    // Decodes the file, upright by its EXIF orientation, as RGB; on failure the earlier image, path and
    // box stay. Whatever decodes is taken, a white page or a faint pencil signature included: the
    // operator chose it to resize it. The text is the status line's report.
    util::Result<std::string> load(const std::string& path);
    // Installs an image already decoded, as a load does (without its status text).
    void install(std::string path, imaging::Image image);

    const imaging::Image* image() const { return m_image ? &*m_image : nullptr; }
    std::optional<imaging::Size> image_size() const;
    const std::optional<std::string>& path() const { return m_path; }
    const std::optional<imaging::Box>& crop_box() const { return m_crop_box; }

    // The largest centred box of the output's proportions (the whole image when the fields give no
    // size); no box without an image.
    void reset_crop(const SizeFields& fields);
    // Brings the box to the output's proportions when asked and a ratio is available; false when there
    // is nothing to snap (no image or no box).
    bool snap_to_ratio(const SizeFields& fields, bool exact_ratio);
    // The region's size (the whole image without a box); the info line needs no pixels.
    imaging::Size crop_size() const;
    // A new image of the box's region (the whole image without a box); nothing without an image.
    std::optional<imaging::Image> crop_image() const;
    std::optional<std::string> info_line(const SizeFields& fields, const std::string& target, const std::string& target_unit) const;

    // A press grabs a handle or the body; a drag step moves what it grabbed; a release ends it.
    std::optional<DragMode> press(ImagePoint point, double zoom);
    bool drag(ImagePoint point, std::optional<double> ratio);
    void release();
    std::optional<DragMode> drag_mode() const { return m_drag_mode; }

    // Steps before the save dialog: an image, a DPI a file can carry (dpi_refusal_text), a valid output
    // size, and the cut in the output's proportions unless the operator let it go: with the exact
    // ratio on, the box is snapped to the output's proportions now, as a release snaps it (the window
    // shows it before the dialog opens), so an edited size never stretches the cut; with only the
    // ratio kept, the height follows the crop's proportions. Fails with the box's text.
    util::Result<OutputPlan> plan_output(const SaveFields& fields);
    // Cuts the plan's box, resamples it to the plan's size with Lanczos, meets the target and writes
    // `path`. Fails with the text for the "Save Error" box; nothing is written then.
    util::Result<SaveReport> save(const std::string& path, const OutputPlan& plan, const SaveFields& fields) const;

private:
    std::optional<imaging::Image> m_image;
    std::optional<std::string> m_path;
    std::optional<imaging::Box> m_crop_box;
    std::optional<DragMode> m_drag_mode;
    std::optional<ImagePoint> m_last_mouse;
};

} // namespace doc_resize
