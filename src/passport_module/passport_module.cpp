#include "passport_module/passport_module.hpp"

#include "imaging/codec.hpp"
#include "imaging/enhance.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pdf_writer.hpp"
#include "imaging/pixel_maps.hpp"
#include "passport_module/passport_layout.hpp"
#include "platform/print_job.hpp"
#include "platform/printers.hpp"
#include "platform/shell.hpp"
#include "print_studio/config_reader.hpp"
#include "print_studio/secure_print_engine.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/look.hpp"
#include "tk/scroll_column.hpp"

#include <new>
#include <string>
#include <vector>

namespace kestrolane {
namespace {

// After "Cannot load image:", for a photo that holds no ink (a damaged or cut-off file decodes white).
constexpr const char* NO_PHOTO_TEXT = "No photo was found in the image. The file may be damaged or not fully downloaded.";

// The fewest pixels a photo may have across and down, as for a card side: a photo box is hundreds of
// pixels each way at 300 dpi, and a picture smaller than this (a thumbnail, a 1-pixel strip) would
// reach the sheet as a smear enlarged tens of times.
constexpr int SMALLEST_PHOTO_PX = 64;

// After "Cannot load image:", for a picture smaller than that.
std::string too_small_text(const imaging::Image& photo)
{
    return "The photo is only " + std::to_string(photo.width()) + " x " + std::to_string(photo.height())
        + " pixels, too small for a passport photo. The file may be a thumbnail or damaged.";
}

// The sheet's look, by role (the enhance button's two colours are in the header, beside its texts).
constexpr const char* PANEL_BG = "#1e293b";
constexpr const char* BODY_BG = "#0f172a";
constexpr const char* CUSTOM_BG = "#334155";
constexpr const char* GREEN = "#10b981";
constexpr const char* UPLOAD_BG = "#2563eb";
constexpr const char* TITLE_FG = "#f472b6";
constexpr const char* SUBTITLE_FG = "#cbd5e1";
constexpr const char* SECTION_FG = "#facc15";
constexpr const char* TEXT_FG = "white";
constexpr const char* FAMILY = "Segoe UI";
constexpr tk::Font TITLE_FONT { FAMILY, 20, "bold" };
constexpr tk::Font SECTION_FONT { FAMILY, 11, "bold" };
constexpr tk::Font SUBTITLE_FONT { FAMILY, 10 };
constexpr tk::Font TEXT_FONT { FAMILY, 9 };
constexpr tk::Font FIELD_FONT { FAMILY, 8 };
constexpr tk::FlatButtonLook PRINT_BUTTON { .foreground = TEXT_FG, .font = { FAMILY, 12, "bold" } };
constexpr tk::FlatButtonLook UPLOAD_BUTTON { .foreground = TEXT_FG, .font = SECTION_FONT };
constexpr tk::FlatButtonLook ENHANCE_BUTTON { .foreground = TEXT_FG, .font = { FAMILY, 10, "bold" } };
constexpr tk::FlatButtonLook APPLY_BUTTON { .foreground = TEXT_FG, .font = { FAMILY, 8, "bold" }, .hand_cursor = false };

// The enhancement that "✨ Auto AI Enhance" switches on.
constexpr double AUTO_CUTOFF_PERCENT = 1;
constexpr double AUTO_COLOR = 1.2;
constexpr double AUTO_SHARPNESS = 1.5;
// Where the fit cuts: evenly left and right, a fifth of the surplus above and the rest below,
// so that the head keeps its room.
constexpr double FIT_CENTRE_X = 0.5;
constexpr double FIT_CENTRE_Y = 0.2;

// The document information of every PDF the sheet writes.
const imaging::PdfOptions SHEET_PDF {
    .dpi = PASSPORT_DPI,
    .jpeg_quality = 95,
    .info = { .title = "Kestrolane Secure Document", .author = "None", .producer = "Kestrolane V1.8.0", .created = std::nullopt, .modified = std::nullopt },
};

} // namespace

util::Status clean_up_passport_leftovers()
{
    // A folder that cannot be listed fails the load: the workspace must not open over leftovers.
    return cleanup_temp_prints(PASSPORT_CLEANUP_PREFIX);
}

util::ModuleInit& passport_module()
{
    static util::ModuleInit module(clean_up_passport_leftovers);
    return module;
}

bool PASSPORT_PRINTER_SUPPORT() { return platform::printer_support(); }

PassportOutput passport_module_output() { return PassportOutput { .printer_support = std::nullopt, .shred_delay = SHRED_DELAY }; }

PassportWorkspace::PassportWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& main_root, PrintQueue& print_queue,
    std::function<void()> queue_update_ui)
    : PassportWorkspace(parent_frame, main_root, print_queue, std::move(queue_update_ui), passport_module_output())
{
}

PassportWorkspace::PassportWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& main_root, PrintQueue&,
    std::function<void()>, PassportOutput output)
    : m_parent(parent_frame)
    , m_root(main_root)
    , m_output(output)
    , m_layout_var(PASSPORT_INITIAL_LAYOUT)
{
    // One frame of our own fills the workspace frame, so that emptying the workspace frame ends
    // this object with its widgets.
    m_frame = tk::Frame(m_parent, { { "-bg", BODY_BG } });
    m_frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
    setup_ui();
}

void PassportWorkspace::setup_ui()
{
    tk::Frame header(m_frame, { { "-bg", PANEL_BG }, { "-pady", 15 } });
    header.pack({ { "-side", "top" }, { "-fill", "x" } });
    tk::Label(header, { { "-text", "📸 Smart Passport Photo Studio" }, { "-font", tk::font(TITLE_FONT) }, { "-fg", TITLE_FG }, { "-bg", PANEL_BG } })
        .pack();
    tk::Label(header, { { "-text", "Auto-Crop • Smart Layout • Custom Size • AI Enhance" }, { "-font", tk::font(SUBTITLE_FONT) }, { "-fg", SUBTITLE_FG }, { "-bg", PANEL_BG } })
        .pack();

    tk::Frame body(m_frame, { { "-bg", BODY_BG } });
    body.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 20 }, { "-pady", 20 } });

    m_left_panel = tk::Frame(body, { { "-bg", PANEL_BG }, { "-width", 360 }, { "-bd", 1 }, { "-relief", "solid" } });
    m_left_panel.pack({ { "-side", "left" }, { "-fill", "y" }, { "-padx", tk::Word({ 0, 20 }) } });
    m_left_panel.pack_propagate(false);
    tk::Frame btn_frame(m_left_panel, { { "-bg", PANEL_BG } });
    btn_frame.pack({ { "-side", "bottom" }, { "-fill", "x" }, { "-padx", 20 }, { "-pady", 20 } });
    m_print_btn = tk::flat_button(btn_frame, PASSPORT_PRINT_TEXT, GREEN, PRINT_BUTTON, [this] { execute_secure_print(); });
    m_print_btn.set_state("disabled");
    m_print_btn.pack({ { "-fill", "x" }, { "-ipady", 8 } });

    // On a low screen the controls need more height than the panel has (the custom-size fields
    // above all): they then scroll, while the print button stays in sight below them.
    tk::ScrollColumn column(m_left_panel, PANEL_BG);
    column.pack({ { "-side", "top" }, { "-fill", "both" }, { "-expand", 1 } });
    const tk::Frame& controls = column.content();

    tk::flat_button(controls, "📁 Upload Original Photo", UPLOAD_BG, UPLOAD_BUTTON, [this] { load_image(); })
        .pack({ { "-fill", "x" }, { "-padx", 20 }, { "-pady", tk::Word({ 20, 10 }) }, { "-ipady", 5 } });
    m_enhance_btn = tk::flat_button(controls, ENHANCE_OFF_TEXT, ENHANCE_OFF_BG, ENHANCE_BUTTON, [this] { toggle_ai_enhance(); });
    m_enhance_btn.set_state("disabled");
    m_enhance_btn.pack({ { "-fill", "x" }, { "-padx", 20 }, { "-pady", tk::Word({ 0, 15 }) }, { "-ipady", 3 } });

    auto slider = [this, &controls](const char* text, const tk::DoubleVar& variable) {
        tk::Label(controls, { { "-text", text }, { "-font", tk::font(TEXT_FONT) }, { "-fg", TEXT_FG }, { "-bg", PANEL_BG } })
            .pack({ { "-anchor", "w" }, { "-padx", 20 } });
        // The scale hands its value to the command; the rebuild reads it from the variable.
        tk::Scale(controls, { { "-from", 0.5 }, { "-to", 2.0 }, { "-resolution", 0.1 }, { "-orient", "horizontal" }, { "-variable", variable.name() },
                                    { "-showvalue", 1 }, { "-fg", TEXT_FG }, { "-bg", PANEL_BG }, { "-bd", 0 }, { "-highlightthickness", 0 },
                                    { "-command", [this] { (void)generate_preview(); } } })
            .pack({ { "-fill", "x" }, { "-padx", 20 } });
    };
    slider("Brightness", m_bright_var);
    slider("Contrast", m_contrast_var);

    tk::Label(controls, { { "-text", "📜 Select Print Layout" }, { "-font", tk::font(SECTION_FONT) }, { "-fg", SECTION_FG }, { "-bg", PANEL_BG } })
        .pack({ { "-pady", tk::Word({ 20, 5 }) } });
    m_layout_cb = tk::Combobox(controls, { { "-textvariable", m_layout_var.name() }, { "-state", "readonly" }, { "-font", tk::font(TEXT_FONT) } });
    m_layout_cb.set_values(std::vector<std::string>(PASSPORT_LAYOUTS.begin(), PASSPORT_LAYOUTS.end()));
    m_layout_cb.pack({ { "-fill", "x" }, { "-padx", 20 }, { "-ipady", 3 } });
    m_layout_cb.on_selected([this] { on_layout_change(); });

    m_custom_frame = tk::Frame(controls, { { "-bg", CUSTOM_BG }, { "-bd", 1 }, { "-relief", "sunken" } });
    auto field_label = [this](const char* text, int row) {
        tk::Label(m_custom_frame, { { "-text", text }, { "-font", tk::font(FIELD_FONT) }, { "-fg", TEXT_FG }, { "-bg", CUSTOM_BG } })
            .grid({ { "-row", row }, { "-column", 0 }, { "-padx", 5 }, { "-pady", 5 }, { "-sticky", "e" } });
    };
    auto field = [](const tk::Widget& widget, int row) {
        widget.grid({ { "-row", row }, { "-column", 1 }, { "-padx", 5 }, { "-pady", 5 }, { "-sticky", "w" } });
    };
    field_label("Paper Size:", 0);
    m_custom_paper = tk::Combobox(m_custom_frame, { { "-state", "readonly" }, { "-width", 12 } });
    m_custom_paper.set_values(std::vector<std::string>(CUSTOM_PAPERS.begin(), CUSTOM_PAPERS.end()));
    m_custom_paper.set(CUSTOM_PAPER_DEFAULT);
    field(m_custom_paper, 0);
    field_label("Width (cm):", 1);
    m_custom_w = tk::Entry(m_custom_frame, { { "-width", 8 } });
    m_custom_w.insert("0", CUSTOM_WIDTH_DEFAULT);
    field(m_custom_w, 1);
    field_label("Height (cm):", 2);
    m_custom_h = tk::Entry(m_custom_frame, { { "-width", 8 } });
    m_custom_h.insert("0", CUSTOM_HEIGHT_DEFAULT);
    field(m_custom_h, 2);
    tk::flat_button(m_custom_frame, "Apply Custom Grid", GREEN, APPLY_BUTTON, [this] { (void)generate_preview(); })
        .grid({ { "-row", 3 }, { "-column", 0 }, { "-columnspan", 2 }, { "-pady", 5 }, { "-ipadx", 10 } });


    tk::Frame right_panel(body, { { "-bg", BODY_BG } });
    right_panel.pack({ { "-side", "right" }, { "-fill", "both" }, { "-expand", 1 } });
    tk::Frame preview_bg(right_panel, { { "-bg", CUSTOM_BG }, { "-bd", 2 }, { "-relief", "sunken" } });
    preview_bg.pack({ { "-expand", 1 }, { "-fill", "both" }, { "-padx", 20 }, { "-pady", 20 } });
    m_canvas = tk::Canvas(preview_bg, { { "-bg", PANEL_BG }, { "-highlightthickness", 0 } });
    m_canvas.pack({ { "-expand", 1 }, { "-fill", "both" }, { "-padx", 10 }, { "-pady", 10 } });
    m_canvas.bind("<Configure>", tk::Command([this] { (void)generate_preview(); }));
}

void PassportWorkspace::on_layout_change()
{
    if (m_layout_var.get().find(CUSTOM_LAYOUT_MARK) != std::string::npos)
        m_custom_frame.pack({ { "-fill", "x" }, { "-padx", 20 }, { "-pady", 10 } });
    else
        m_custom_frame.pack_forget();
    (void)generate_preview();
}

void PassportWorkspace::toggle_ai_enhance()
{
    m_ai_enhanced = !m_ai_enhanced;
    m_enhance_btn.configure({ { "-bg", m_ai_enhanced ? ENHANCE_ON_BG : ENHANCE_OFF_BG }, { "-text", m_ai_enhanced ? ENHANCE_ON_TEXT : ENHANCE_OFF_TEXT } });
    (void)generate_preview();
}

void PassportWorkspace::load_image()
{
    tk::FileDialogOptions options;
    options.file_types = { { "Image Files", { "*.jpg", "*.jpeg", "*.png", "*.webp" } } };
    std::optional<std::string> chosen = tk::dialogs().open_file(options, {});
    if (!chosen || chosen->empty())
        return;

    auto fail = [this](const std::string& reason) { tk::dialogs().show_error("Image Error", "Cannot load image:\n" + reason, m_root); };
    // The photo is used as it is stored: no turning by its orientation tag, transparency dropped.
    // It is looked at for ink before that, as it shows: a wholly transparent picture is blank,
    // whatever colour its hidden pixels hold.
    auto photo = imaging::decode_file(*chosen, { .apply_orientation = false, .alpha = imaging::Alpha::Keep });
    if (!photo) {
        fail(photo.message());
        return;
    }
    if (photo->width() < SMALLEST_PHOTO_PX || photo->height() < SMALLEST_PHOTO_PX) {
        fail(too_small_text(*photo));
        return;
    }
    if (!imaging::holds_ink(*photo)) {
        fail(NO_PHOTO_TEXT);
        return;
    }
    if (photo->mode() != imaging::Mode::RGB)
        *photo = imaging::convert(*photo, imaging::Mode::RGB);
    m_original_image = std::move(*photo);
    m_bright_var.set(1.0);
    m_contrast_var.set(1.0);
    m_ai_enhanced = false;
    m_enhance_btn.configure({ { "-bg", ENHANCE_OFF_BG }, { "-text", ENHANCE_OFF_TEXT }, { "-state", "normal" } });
    if (util::Status built = generate_preview(); !built) {
        fail(built.message());
        return;
    }
    m_print_btn.set_state("normal");
}

util::Result<imaging::Image> PassportWorkspace::process_single_passport(int target_w_px, int target_h_px, bool add_border) const
{
    if (!m_original_image)
        return util::Error { "No photo is loaded." };
    // The enhancement measures the whole photo, before the fit cuts it.
    std::optional<imaging::Image> worked;
    const imaging::Image* img = &*m_original_image;
    if (m_ai_enhanced) {
        auto stretched = imaging::autocontrast(*img, AUTO_CUTOFF_PERCENT);
        if (!stretched)
            return stretched.error();
        worked = imaging::enhance_sharpness(imaging::enhance_color(*stretched, AUTO_COLOR), AUTO_SHARPNESS);
        img = &*worked;
    }
    // A factor of 1 leaves the photo as it is: no pass over it then.
    if (double brightness = m_bright_var.get(); brightness != 1.0) {
        worked = imaging::enhance_brightness(*img, brightness);
        img = &*worked;
    }
    if (double contrast = m_contrast_var.get(); contrast != 1.0) {
        worked = imaging::enhance_contrast(*img, contrast);
        img = &*worked;
    }
    auto fitted = imaging::fit(*img, target_w_px, target_h_px, FIT_CENTRE_X, FIT_CENTRE_Y);
    if (!fitted || !add_border)
        return fitted;
    return imaging::expand(*fitted, PHOTO_FRAME, { 0, 0, 0, 255 });
}

util::Status PassportWorkspace::generate_preview()
{
    if (!m_original_image)
        return {};
    try {
        auto layout = passport_layout(m_layout_var.get(), m_custom_paper.get(), m_custom_w.get(), m_custom_h.get());
        if (!layout)
            return layout.error();
        imaging::Size framed { layout->photo.width + 2 * PHOTO_FRAME, layout->photo.height + 2 * PHOTO_FRAME };
        std::vector<SheetPoint> positions = photo_positions(*layout, framed);
        imaging::Image sheet = imaging::new_image(layout->paper.width, layout->paper.height, imaging::Mode::RGB, { 255, 255, 255, 255 });
        // A photo that fits nowhere is not made at all: a custom size far beyond the paper would
        // otherwise cost its whole size in memory only to be left out.
        if (!positions.empty()) {
            auto pp_img = process_single_passport(layout->photo.width, layout->photo.height, true);
            if (!pp_img)
                return pp_img.error();
            for (const SheetPoint& at : positions)
                imaging::paste(sheet, *pp_img, at.x, at.y);
        }
        m_final_sheet_img = std::move(sheet);
        draw_preview(*m_final_sheet_img);
    } catch (const std::bad_alloc&) {
        return util::Status::failure("Not enough memory for the sheet.");
    }
    return {};
}

void PassportWorkspace::draw_preview(const imaging::Image& sheet)
{
    imaging::Size canvas = laid_out_canvas({ m_canvas.width(), m_canvas.height() });
    m_canvas.erase("all");
    std::optional<imaging::Size> size = preview_size({ sheet.width(), sheet.height() }, canvas);
    if (!size)
        return; // no room to show anything
    auto preview_img = imaging::resize(sheet, size->width, size->height, imaging::Resample::Lanczos);
    if (!preview_img)
        return;
    if (m_tk_preview.empty())
        m_tk_preview = tk::Photo(*preview_img);
    else
        m_tk_preview.put(*preview_img);
    m_canvas.create_image(canvas.width / 2, canvas.height / 2, { { "-image", m_tk_preview.name() }, { "-anchor", "center" } });
}

void PassportWorkspace::execute_secure_print()
{
    // The button is enabled only once a sheet was composed; a press without one does nothing.
    if (!m_final_sheet_img)
        return;
    std::string printer_name = get_default_printer();
    if (printer_name.empty()) {
        tk::dialogs().show_error("Setup Required", "Please select a Default Printer in Settings first.", m_root);
        return;
    }
    m_print_btn.configure({ { "-state", "disabled" }, { "-text", PASSPORT_SPOOLING_TEXT } });
    tk::update();
    // That update may have run another sidebar button: a workspace gone now prints nothing.
    if (!m_frame.exists())
        return;

    const imaging::Image& sheet = *m_final_sheet_img;
    auto report = [this](const util::Status& outcome, const char* title, const std::string& text) {
        if (outcome)
            tk::dialogs().show_info(title, text, m_root);
        else
            tk::dialogs().show_error("Printer Error", outcome.message(), m_root);
    };
    try {
        if (is_pdf_printer(printer_name)) {
            tk::FileDialogOptions options;
            options.title = "Save";
            options.default_extension = ".pdf";
            options.file_types = { { "PDF", { "*.pdf" } } };
            std::optional<std::string> path = tk::dialogs().save_file(options, m_root);
            if (path && !path->empty())
                report(imaging::save_pdf(sheet, *path, SHEET_PDF), "Saved", "PDF Saved.");
        } else if (m_output.printer_support.value_or(PASSPORT_PRINTER_SUPPORT())) {
            report(print_sheet(printer_name, sheet), "Success", "Sent to " + printer_name + ".");
        } else {
            report(print_through_shell(sheet), "Success", "Print job sent.");
        }
    } catch (const std::bad_alloc&) {
        report(util::Status::failure("Not enough memory to print the sheet."), "", "");
    }
    if (m_print_btn.exists())
        m_print_btn.configure({ { "-text", PASSPORT_PRINT_TEXT }, { "-state", "normal" } });
}

util::Status PassportWorkspace::print_sheet(const std::string& printer_name, const imaging::Image& sheet) const
{
    auto job = platform::PrintJob::open(printer_name);
    if (!job)
        return job.error();
    platform::PrintableArea area = job->printable_area();
    // The kept sheet is never turned; a turned copy lives only as long as the job.
    std::optional<imaging::Image> turned;
    if (needs_quarter_turn({ area.width, area.height }, { sheet.width(), sheet.height() }))
        turned = imaging::rotate(sheet, 1);
    if (util::Status started = job->start(PASSPORT_DOCUMENT_NAME); !started)
        return started;
    if (util::Status drawn = job->draw_page(turned ? *turned : sheet, platform::Placement::stretch()); !drawn)
        return drawn;
    return job->end();
}

util::Status PassportWorkspace::print_through_shell(const imaging::Image& sheet) const
{
    auto file = create_temp_print_file(PASSPORT_FILE_PREFIX);
    if (!file)
        return file.error();
    // The name is ours, reserved exclusively in our private folder; the PDF is written beside it
    // and renamed over it, so the shell never meets half a file.
    std::string path = file->path;
    file->fd.reset();
    util::Status status = imaging::save_pdf(sheet, path, SHEET_PDF);
    if (status) {
        if (auto handed = platform::shell_print_file(path); !handed)
            status = handed.error();
    }
    if (status)
        status = schedule_shredding(path, m_output.shred_delay);
    // A file that no job will read, or whose delayed shred could not start, goes at once.
    if (!status)
        secure_shred_file(path);
    return status;
}

} // namespace kestrolane
