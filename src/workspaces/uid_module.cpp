/*
 * Describes one card workspace as a settings table and hands it to the shared CardWorkspace base,
 * which is built from that table. The services sit in one file-local object that uid_module's load
 * fills and uid_module_services exposes. The shorter constructor copies them from there, so the
 * load has to run before a workspace is built that way.
 */
#include "workspaces/uid_module.hpp"

#include "platform/folders.hpp"
#include "util/path_text.hpp"

namespace kestrolane {
namespace {

CardServices g_services;

std::filesystem::path program_folder()
{
    auto executable = platform::executable_path();
    // Without a known executable path, the current directory stands in, so the result then depends
    // on where the program was started.
    return executable ? util::path_from_utf8(*executable).parent_path() : std::filesystem::current_path();
}

} // namespace

const CardWorkspaceSpec UID_WORKSPACE {
    .title = "🪪 A Card",
    .title_fg = "#f8fafc",
    .upload_text = "📥 Upload PDF",
    .quick_print_text = "🖨️ Quick Print (Single A4 Page)",
    .canvas_size = { 350, 220 },
    .render_scale = 4,
    .front_box = { 0.09, 0.725, 0.485, 0.925 },
    .back_box = { 0.51, 0.725, 0.92, 0.925 },
    .sharpening = std::nullopt,
    .extraction_failure_text = "Failed to extract document:",
    .photo = { .rough = { 0.04, 0.2, 0.32, 0.68 }, .ink_below = 240, .margin = 2 },
    .report_enhancer_failure = true,
    .card_type = "national_id",
};

UIDWorkspace::UIDWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
    std::function<void()> ui_update_callback)
    : UIDWorkspace(parent_frame, root_window, shared_queue, std::move(ui_update_callback), uid_module_services())
{
}

UIDWorkspace::UIDWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
    std::function<void()> ui_update_callback, CardServices services)
    : CardWorkspace(UID_WORKSPACE, parent_frame, root_window, shared_queue, std::move(ui_update_callback), std::move(services))
    , m_coords_file(program_folder() / "crop_coordinates.json")
{
}

CropBoxes UIDWorkspace::get_crop_box() const
{
    return read_crop_boxes(m_coords_file);
}

imaging::Image UIDWorkspace::enhance_document_text(const imaging::Image& img)
{
    // The qualification is needed: unqualified, the name finds this one-argument member, which
    // hides the free function.
    return kestrolane::enhance_document_text(img, 2.5, 1.15);
}

util::ModuleInit& uid_module()
{
    // Built on the first call and shared by later ones, so every caller gets the same load state.
    static util::ModuleInit module([] { return load_card_services(g_services); });
    return module;
}

const CardServices& uid_module_services()
{
    return g_services;
}

} // namespace kestrolane
