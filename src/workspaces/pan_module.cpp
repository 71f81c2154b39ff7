/*
 * Sets up the shared card workspace from a table alone: page one is cut at two fixed boxes, and no
 * take_sides function is given. The longer constructor takes its services from the caller, while
 * the shorter one copies the module's static object as it stands at that moment. A workspace built
 * that way before the load has run therefore keeps empty services.
 */
#include "workspaces/pan_module.hpp"

#include "workspaces/id_card_layout.hpp"

namespace kestrolane {
namespace {

CardServices g_services;

} // namespace

// An ink box of 900 x 570 loses 2 pixels on each edge and becomes 896 x 566, whose corner radius
// is 896 * 0.04 = 35.84, truncated to 35. CardWorkspace holds this table by reference, so it must
// outlive every workspace.
const CardWorkspaceSpec PAN_CARD_WORKSPACE {
    .title = "💳 PAN Card",
    .title_fg = "#f97316",
    .upload_text = "Upload PDF Document",
    .quick_print_text = "🖨️ Quick Print (Single A4 Page)",
    .canvas_size = { 360, 225 },
    .render_scale = 4,
    .front_box = { 0.115, 0.775, 0.509, 0.945 },
    .back_box = { 0.518, 0.775, 0.9, 0.945 },
    .sharpening = std::nullopt,
    .extraction_failure_text = "Extraction failed:",
    .photo = {},
    .report_enhancer_failure = true,
    .card_type = "pancard",
    .layout = ID_CARD_LAYOUT,
    .password = { .height = 230, .heading_pady_top = 15, .hint = "(Enter associated password/DOB e.g., 15081990)",
        .unlock_text = "Unlock Document", .unlock_bg = "#f97316" },
    .tightening = InkTightening { .ink_at_most = 240, .inset = 2 },
    .rounded_corners = true,
    .preview = PreviewStyle::RoundedStretched,
    .fixed_photo_box = FractionBox { 0.039, 0.247, 0.219, 0.557 },
    .photo_fix = id_card_photo_fix("HD photo could not be applied:"),
    .empty_document_fails_extraction = true,
};

PanCardWorkspace::PanCardWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
    std::function<void()> ui_update_callback)
    : PanCardWorkspace(parent_frame, root_window, shared_queue, std::move(ui_update_callback), pan_module_services())
{
}

PanCardWorkspace::PanCardWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
    std::function<void()> ui_update_callback, CardServices services)
    : CardWorkspace(PAN_CARD_WORKSPACE, parent_frame, root_window, shared_queue, std::move(ui_update_callback), std::move(services))
{
}

util::ModuleInit& pan_module()
{
    // Being a local static, the module object is created on the first call and shared by later
    // ones; the lambda reaches g_services without a capture because that object is static too.
    static util::ModuleInit module([] { return load_card_services(g_services); });
    return module;
}

const CardServices& pan_module_services()
{
    return g_services;
}

} // namespace kestrolane
