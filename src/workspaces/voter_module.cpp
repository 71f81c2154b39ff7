/*
 * Sets up a card workspace purely through its settings table; the class adds no behaviour to the
 * CardWorkspace base. The module's load fills a file-local services object, and the shorter
 * constructor passes a copy of it on, so that load belongs before the first workspace built this
 * way. The longer constructor bypasses the object and takes the services from its caller.
 */
#include "workspaces/voter_module.hpp"

#include "workspaces/id_card_layout.hpp"

namespace kestrolane {
namespace {

CardServices g_services;

} // namespace

// Both side boxes share their second and fourth numbers, 0.115 and 0.295, so a change to that band
// belongs in both rows.
const CardWorkspaceSpec VOTER_WORKSPACE {
    .title = "🗳️ Election ID Card",
    .title_fg = "#a855f7",
    .upload_text = "Upload PDF Document",
    .quick_print_text = "🖨️ Quick Print (Single A4 Page)",
    .canvas_size = { 360, 225 },
    .render_scale = 4,
    .front_box = { 0.055, 0.115, 0.48, 0.295 },
    .back_box = { 0.52, 0.115, 1.0, 0.295 },
    .sharpening = std::nullopt,
    .extraction_failure_text = "Extraction failed:",
    .photo = {},
    .report_enhancer_failure = true,
    .card_type = "voterid",
    .layout = ID_CARD_LAYOUT,
    .password = { .height = 230, .heading_pady_top = 15, .hint = "(Enter Password if locked)", .unlock_text = "Unlock Document",
        .unlock_bg = "#8b5cf6" },
    .tightening = InkTightening { .ink_at_most = 245, .inset = 2 },
    .rounded_corners = false,
    .preview = PreviewStyle::Letterboxed,
    .fixed_photo_box = FractionBox { 0.035, 0.375, 0.28, 0.9 },
    .photo_fix = id_card_photo_fix("HD Photo / Color Fix could not be applied:"),
    .empty_document_fails_extraction = true,
};

VoterWorkspace::VoterWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
    std::function<void()> ui_update_callback)
    : VoterWorkspace(parent_frame, root_window, shared_queue, std::move(ui_update_callback), voter_module_services())
{
}

VoterWorkspace::VoterWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
    std::function<void()> ui_update_callback, CardServices services)
    : CardWorkspace(VOTER_WORKSPACE, parent_frame, root_window, shared_queue, std::move(ui_update_callback), std::move(services))
{
}

util::ModuleInit& voter_module()
{
    // The lambda needs no capture because g_services has namespace scope; it is this file's own
    // object, separate from the other modules'.
    static util::ModuleInit module([] { return load_card_services(g_services); });
    return module;
}

const CardServices& voter_module_services()
{
    return g_services;
}

} // namespace kestrolane
