/*
 * Sets up one card workspace as data: a spec of texts, colours, boxes and switches is handed to
 * the CardWorkspace base, which the subclass extends only with constructors. The card-specific
 * step is take_ayushman_sides, hooked into the spec, which turns a PDF into a checked front and
 * back. The services live in one object that the module's load fills and the shorter constructor
 * reads, so the load has to come first for a workspace to receive them.
 */
#include "workspaces/ayushman_module.hpp"

#include "pdf/document.hpp"
#include "workspaces/ayushman_card_boxes.hpp"
#include "workspaces/id_card_layout.hpp"

namespace kestrolane {
namespace {

CardServices g_services;

constexpr const char* NO_PAGE_TEXT = "The selected PDF contains no page.";

// The ID card layout with a column that keeps its width, and Return left to the entry fields.
constexpr CardLayout ayushman_layout()
{
    // Works on a copy, so the shared ID_CARD_LAYOUT keeps its own settings.
    CardLayout layout = ID_CARD_LAYOUT;
    layout.column_width_fixed = true;
    layout.photo_fix_return_key = false;
    return layout;
}

} // namespace

// The queue-full text is joined from PRINT_QUEUE_CAPACITY so that the number shown follows the
// limit. NO_PAGE_TEXT is also the error of take_ayushman_sides, which keeps both wordings the
// same.
const CardWorkspaceSpec AYUSHMAN_WORKSPACE {
    .title = "🏥 Ayushman Card (PM-JAY)",
    .title_fg = "#be185d",
    .upload_text = "Upload PDF Document",
    .quick_print_text = "🖨️ Quick Print (Single A4 Page)",
    .canvas_size = { 360, 225 },
    .render_scale = 10,
    .front_box = AYUSHMAN_PAGE_BOXES.front, // the boxes are chosen per page, by take_sides
    .back_box = AYUSHMAN_PAGE_BOXES.back,
    .sharpening = std::nullopt,
    .extraction_failure_text = "Failed to process PM-JAY PDF.",
    .photo = {},
    .report_enhancer_failure = true,
    .card_type = "ayushmancard",
    .layout = ayushman_layout(),
    .password = { .height = 230, .heading_pady_top = 15, .hint = "Enter password to process the PDF locally",
        .unlock_text = "Unlock Document", .unlock_bg = "#8b5cf6" },
    .tightening = std::nullopt,
    .rounded_corners = false,
    .preview = PreviewStyle::Letterboxed,
    .fixed_photo_box = FractionBox { 0.028, 0.285, 0.19, 0.655 },
    .photo_fix = id_card_photo_fix("HD Photo / Color Fix could not be applied:"),
    .take_sides = take_ayushman_sides,
    .one_card = OneCardAtATime {
        .upload_dialog_title = "Select PM-JAY PDF",
        .chosen_file_fg = "#38bdf8",
        .failure_title = "Processing Error",
        .failure_text = "Failed to process PM-JAY PDF.\n\nError: ",
        .failure_label = "Processing Failed",
        .failure_label_fg = "#ef4444",
        .no_pages_text = NO_PAGE_TEXT,
        .queue_nothing_loaded_text = NOTHING_LOADED_TEXT,
        .queue_full_text = "The print queue is full (Max " + std::to_string(PRINT_QUEUE_CAPACITY) + ").",
        .queued_title = "Added to Queue",
        .queued_text = "Card successfully added to Global Print Queue!",
    },
};

// Delegates with a copy of the module's services as they stand at this moment.
AyushmanWorkspace::AyushmanWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& main_root, PrintQueue& print_queue,
    std::function<void()> update_queue_callback)
    : AyushmanWorkspace(parent_frame, main_root, print_queue, std::move(update_queue_callback), ayushman_module_services())
{
}

AyushmanWorkspace::AyushmanWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& main_root, PrintQueue& print_queue,
    std::function<void()> update_queue_callback, CardServices services)
    : CardWorkspace(AYUSHMAN_WORKSPACE, parent_frame, main_root, print_queue, std::move(update_queue_callback), std::move(services))
{
}

util::Result<CardPair> take_ayushman_sides(pdf::Document& doc, double render_scale)
{
    // Tested first because the size and the render below both ask for page index 0.
    if (doc.page_count() < 1)
        return util::Error { NO_PAGE_TEXT };
    auto size = doc.page_size(0);
    if (!size)
        return size.error();
    auto page = doc.render(0, render_scale);
    if (!page)
        return page.error();
    // The size in points selects the boxes, while the rendered image supplies the pixels they are
    // applied to.
    auto sides = cut_ayushman_card(*page, size->width, size->height);
    if (!sides)
        return sides.error();
    // Both sides come from the first page, so either blank side is reported as page 1, counted
    // from 1 where the document counts from 0.
    return require_ink(std::move(*sides), 1, 1);
}

util::ModuleInit& ayushman_module()
{
    // Built once, on the first call; later calls return the same object, so its state is shared by
    // all callers.
    static util::ModuleInit module([] { return load_card_services(g_services); });
    return module;
}

const CardServices& ayushman_module_services()
{
    return g_services;
}

} // namespace kestrolane
