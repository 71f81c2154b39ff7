/*
 * Holds one decoded image with its path, crop box and current drag, and turns form fields into a
 * saved file. Loading installs the image without a box, so a caller follows it with reset_crop
 * before a press can grab anything. Pointer input then runs press, drag, release, each step
 * updating the same box that the ratio snap and the save use. Saving takes two calls: plan_output
 * settles DPI, size and cut, and may change the box, then save works from that plan without
 * touching the session.
 */
#include "doc_resize_studio/photo_signature_session.hpp"

#include "doc_resize_studio/decimal_text.hpp"
#include "doc_resize_studio/doc_export.hpp"
#include "imaging/codec.hpp"
#include "util/path_text.hpp"

#include <cmath>

namespace doc_resize {
namespace {

// Width/height ratios this close count as equal, so whole-pixel rounding does not alter a typed
// height. A 333 × 500 crop (0.6660) against 400 × 600 (0.6667) differs by 0.0007 and keeps 600;
// recomputing would give 601.
constexpr double RATIO_TOLERANCE = 0.001;
constexpr int QUALITY_WITHOUT_TARGET = 92;

} // namespace

std::string last_path_component(const std::string& path)
{
    // Both separators are searched on every platform, so "a\b/c.png" gives "c.png". A path ending
    // in a separator gives an empty string.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string proposed_output_name(const std::optional<std::string>& source_path)
{
    if (!source_path || source_path->empty())
        return "resized_image";
    std::string name = last_path_component(*source_path);
    if (const std::size_t dot = util::extension_start(name, util::LeadingDots::BelongToName); dot != std::string::npos)
        name.erase(dot);
    return name + "_resized";
}

util::Result<std::string> PhotoSignatureSession::load(const std::string& path)
{
    imaging::DecodeOptions options;
    options.apply_orientation = true;
    options.alpha = imaging::Alpha::Drop;
    util::Result<imaging::Image> decoded = imaging::decode_file(path, options);
    // Returning before install is what keeps the earlier image, path and box after a failed
    // decode.
    if (!decoded)
        return decoded.error();
    install(path, std::move(decoded).value());
    return "Loaded • " + last_path_component(path) + " • Drag the orange crop box to move / resize";
}

void PhotoSignatureSession::install(std::string path, imaging::Image image)
{
    m_image = std::move(image);
    m_path = std::move(path);
    // The old box and drag are in the previous image's pixels and could lie outside the new one,
    // so both are dropped with it.
    m_crop_box.reset();
    release();
}

std::optional<imaging::Size> PhotoSignatureSession::image_size() const
{
    if (!m_image)
        return std::nullopt;
    return imaging::Size { m_image->width(), m_image->height() };
}

void PhotoSignatureSession::reset_crop(const SizeFields& fields)
{
    if (!m_image) {
        m_crop_box.reset();
        return;
    }
    std::optional<std::pair<double, double>> output;
    // Only the proportions of this pair matter. Without a usable size the image's own are used,
    // which makes the largest box the whole image.
    if (auto size = converted_size(fields))
        output = std::pair { static_cast<double>(size->first), static_cast<double>(size->second) };
    else
        output = std::pair { static_cast<double>(m_image->width()), static_cast<double>(m_image->height()) };
    m_crop_box = reset_box(*image_size(), output);
}

bool PhotoSignatureSession::snap_to_ratio(const SizeFields& fields, bool exact_ratio)
{
    if (!m_image || !m_crop_box)
        return false;
    if (exact_ratio)
        if (std::optional<double> ratio = target_ratio(fields))
            m_crop_box = doc_resize::snap_to_ratio(*m_crop_box, *ratio, *image_size());
    // True means an image and a box exist, not that the box changed: it is also returned with
    // exact_ratio off or when the fields give no ratio.
    return true;
}

imaging::Size PhotoSignatureSession::crop_size() const
{
    if (m_crop_box)
        return { m_crop_box->width(), m_crop_box->height() };
    return m_image ? imaging::Size { m_image->width(), m_image->height() } : imaging::Size {};
}

std::optional<imaging::Image> PhotoSignatureSession::crop_image() const
{
    if (!m_image)
        return std::nullopt;
    if (!m_crop_box)
        return m_image->copy();
    util::Result<imaging::Image> cut = imaging::crop(*m_image, *m_crop_box);
    if (!cut)
        return std::nullopt;
    return std::move(cut).value();
}

std::optional<std::string> PhotoSignatureSession::info_line(const SizeFields& fields, const std::string& target,
    const std::string& target_unit) const
{
    return doc_resize::info_line(image_size(), crop_size(), fields, target, target_unit);
}

std::optional<DragMode> PhotoSignatureSession::press(ImagePoint point, double zoom)
{
    if (!m_image || !m_crop_box)
        return std::nullopt;
    // The point is in image pixels; the zoom goes along for the hit test. A miss returns without
    // altering the drag state.
    std::optional<DragMode> hit = hit_test(*m_crop_box, point, zoom);
    if (!hit)
        return std::nullopt;
    m_drag_mode = hit;
    m_last_mouse = point;
    return hit;
}

bool PhotoSignatureSession::drag(ImagePoint point, std::optional<double> ratio)
{
    if (!m_image || !m_crop_box || !m_drag_mode || !m_last_mouse)
        return false;
    const double dx = point.x - m_last_mouse->x;
    const double dy = point.y - m_last_mouse->y;
    // Each step applies the movement since the previous one, not since the press. A move gets no
    // ratio because it shifts the box without resizing it; only handle drags are held to one.
    m_crop_box = drag_step(*m_crop_box, *m_drag_mode, dx, dy, *image_size(), *m_drag_mode == DragMode::Move ? std::nullopt : ratio);
    // The unrounded pointer position: a fraction truncated from an edge is not carried to the next step.
    m_last_mouse = point;
    return true;
}

void PhotoSignatureSession::release()
{
    m_drag_mode.reset();
    m_last_mouse.reset();
}

std::string dpi_refusal_text(const std::string& dpi_text)
{
    return "Enter a DPI from 1 to " + std::to_string(MAX_FILE_DPI) + ": the DPI field holds " + (dpi_text.empty() ? "nothing" : dpi_text) + ".";
}

util::Result<OutputPlan> PhotoSignatureSession::plan_output(const SaveFields& fields)
{
    if (!m_image)
        return util::Error { "Open a photo or signature first." };
    // A DPI the file cannot carry is refused by name before anything is cut or encoded: the sizes
    // alone would pass, as a conversion reads 0 as 300.
    std::optional<int> dpi = read_dpi(fields.size.dpi);
    if (!dpi || !check_file_dpi(*dpi))
        return util::Error { dpi_refusal_text(fields.size.dpi) };
    util::Result<imaging::Size> size = output_dimensions(fields.size);
    if (!size)
        return util::Error { INVALID_SIZE_MESSAGE };
    // The cut stays empty here and is filled in last, since the snap below can still change the
    // box.
    OutputPlan plan { *size, *dpi, std::nullopt, {}, false };
    if (fields.exact_ratio && m_crop_box) {
        // Typed sizes take effect at the next release; a save is such a moment too, or the cut of the
        // old proportions would be stretched to the new ones.
        const imaging::Box before = *m_crop_box;
        // This changes the session's own box, not a copy. Comparing it with the earlier one tells
        // the caller whether the displayed box is out of date.
        snap_to_ratio(fields.size, true);
        plan.box_snapped = !(*m_crop_box == before);
    } else if (fields.keep_ratio && !fields.exact_ratio) {
        const imaging::Size crop = crop_size();
        const double ratio = static_cast<double>(crop.width) / std::max(crop.height, 1);
        const double target = static_cast<double>(plan.size.width) / std::max(plan.size.height, 1);
        if (std::fabs(target - ratio) > RATIO_TOLERANCE && ratio > 0) {
            // The width stays as typed and the height follows the crop. A 400 × 500 crop (0.8)
            // with a 600 × 600 output gives 600 / 0.8 = 750. A very wide crop could round to 0,
            // hence the minimum of 1.
            const double height = std::max(1.0, std::nearbyint(plan.size.width / ratio));
            // Checked while still a double, as a tall, narrow crop can give a height too large for
            // the int cast or the pixel product.
            if (height > MAX_OUTPUT_SIDE || height * plan.size.width > MAX_OUTPUT_PIXELS)
                return util::Error { INVALID_SIZE_MESSAGE };
            plan.size.height = static_cast<int>(height);
            // The new height is turned back into the field's unit for display. If that fails the
            // plan still uses it, and only corrected_height stays empty.
            util::Result<std::string> text = from_pixels(plan.size.height, fields.size.unit, fields.size.dpi);
            if (text)
                plan.corrected_height = *text;
        }
    }
    plan.cut = m_crop_box.value_or(imaging::Box { 0, 0, m_image->width(), m_image->height() });
    return plan;
}

util::Result<SaveReport> PhotoSignatureSession::save(const std::string& path, const OutputPlan& plan, const SaveFields& fields) const
{
    if (!m_image || plan.cut.width() < 1 || plan.cut.height() < 1)
        return util::Error { "No image available." };
    // The plan is a separate value, and another image may have been loaded since it was made, so
    // its cut is checked against the current one.
    if (plan.cut.left < 0 || plan.cut.top < 0 || plan.cut.right > m_image->width() || plan.cut.bottom > m_image->height())
        return util::Error { "No image available." };
    // The target is parsed before resampling, so an unreadable one fails before the costly work
    // and before anything is written.
    util::Result<std::optional<std::int64_t>> target = target_bytes(fields.target, fields.target_unit);
    if (!target)
        return target.error();
    util::Result<imaging::Image> output = resampled_part(*m_image, plan.cut, plan.size);
    if (!output)
        return output.error();
    // The match is exact: any text other than "PNG" saves as JPEG.
    const TargetFormat format = fields.output == "PNG" ? TargetFormat::Png : TargetFormat::Jpeg;
    util::Result<SavedFile> saved = save_with_target(*output, path, format, plan.dpi, *target, QUALITY_WITHOUT_TARGET, PHOTO_SIGNATURE_SEARCH);
    if (!saved)
        return saved.error();
    SaveReport report;
    report.status = "Saved • " + last_path_component(path);
    report.over_target = saved->over_target();
    // The size comes from the saved file, not the plan, because meeting the target may have shrunk
    // the image.
    report.info = "Output " + size_text(saved->size.width, saved->size.height) + "px • " + std::to_string(plan.dpi) + " DPI • "
        + (report.over_target ? "Target not met" : "Target applied");
    report.message = report.over_target
        ? target_missed_text(saved->size, saved->bytes, static_cast<std::uint64_t>(**target)) + "\n\n" + path
        : "Photo / Signature saved successfully." + shrunk_to_meet_text(saved->size, plan.size) + "\n\n" + path;
    return report;
}

} // namespace doc_resize
