/*
 * Describes a second card workspace as a spec for the CardWorkspace base, with fixed boxes for
 * both sides and text sharpening. The module's load fills one shared services object, which the
 * shorter constructor copies, so loading has to precede it.
 */
#include "workspaces/bal_aadhaar_module.hpp"

namespace kestrolane {
namespace {

CardServices g_services;

} // namespace

// The photo's rough box is in fractions of the cut front, not of the page. On a 3570 x 5052 page
// image the front is 1446 x 1026 pixels, and the rough box on it is (57, 205, 433, 666).
const CardWorkspaceSpec BAL_AADHAAR_WORKSPACE {
    .title = "👦 B A Card",
    .title_fg = "#38bdf8",
    .upload_text = "📥 Upload PDF Document",
    .quick_print_text = "🖨️ Quick Print (A4)",
    .canvas_size = { 350, 220 },
    .render_scale = 6,
    .front_box = { 0.09, 0.722, 0.495, 0.925 },
    .back_box = { 0.51, 0.722, 0.92, 0.925 },
    .sharpening = TextSharpening { .sharpness = 2.0, .contrast = 1.08 },
    .extraction_failure_text = "Failed to extract document:",
    .photo = { .rough = { 0.04, 0.2, 0.3, 0.65 }, .ink_below = 240, .margin = 2 },
    .report_enhancer_failure = false,
    .card_type = "child_id",
};

BalAadhaarWorkspace::BalAadhaarWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
    std::function<void()> ui_update_callback)
    : BalAadhaarWorkspace(parent_frame, root_window, shared_queue, std::move(ui_update_callback), bal_aadhaar_module_services())
{
}

BalAadhaarWorkspace::BalAadhaarWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
    std::function<void()> ui_update_callback, CardServices services)
    : CardWorkspace(BAL_AADHAAR_WORKSPACE, parent_frame, root_window, shared_queue, std::move(ui_update_callback), std::move(services))
{
}

util::ModuleInit& bal_aadhaar_module()
{
    static util::ModuleInit module([] { return load_card_services(g_services); });
    return module;
}

const CardServices& bal_aadhaar_module_services()
{
    return g_services;
}

} // namespace kestrolane
