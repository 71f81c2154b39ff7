#include "main/workspace_tools.hpp"

#include "doc_resize_studio/doc_resize_module.hpp"
#include "doc_resize_studio/doc_resize_workspace.hpp"
#include "main/app_info.hpp"
#include "main/resources.hpp"
#include "manual_crop_studio/manual_crop_workspace.hpp"
#include "passport_module/passport_module.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "tk/lifetime.hpp"
#include "workspaces/abha_module.hpp"
#include "workspaces/ayushman_module.hpp"
#include "workspaces/bal_aadhaar_module.hpp"
#include "workspaces/mahaid_module.hpp"
#include "workspaces/pan_module.hpp"
#include "workspaces/uid_module.hpp"
#include "workspaces/voter_module.hpp"

namespace kestrolane {

namespace {

// The main window's own print engine: its PDFs name the program, and whether print jobs are
// possible is asked at each print, as the workspaces' sheets do.
PrintHost main_print_host()
{
    return PrintHost {
        .pdf_info = { .title = "Kestrolane Secure Document", .author = "None", .producer = std::string("Kestrolane V") + APP_VERSION,
            .created = std::nullopt, .modified = std::nullopt },
        .printer_support = std::nullopt,
        .shred_delay = SHRED_DELAY,
    };
}

void open_multi_card_sheet(QueueOwner& owner)
{
    if (A4PrintPreviewStudio* sheet = tk::open_window<A4PrintPreviewStudio>(owner.root(), owner, main_print_host()))
        apply_app_icon(sheet->window());
}

} // namespace

WorkspaceTool missing_tool(const std::string& module)
{
    return WorkspaceTool {
        module,
        [module] { return util::Status::failure("No module named '" + module + "' in this build"); },
        [](const WorkspaceContext&) {},
    };
}

namespace {

// A card workspace built in the workspace frame, living as long as its widgets.
template <class Workspace>
WorkspaceTool card_workspace_tool(const std::string& module, util::ModuleInit& (*module_init)())
{
    return WorkspaceTool {
        module,
        [module_init] { return module_init().ensure_loaded(); },
        [](const WorkspaceContext& context) {
            tk::open_window<Workspace>(context.parent_frame, context.root, context.queue, context.update_queue_ui);
        },
    };
}

// The document resizer: a window of its own over the root, one more for every press.
WorkspaceTool document_resizer_tool()
{
    return WorkspaceTool {
        "doc_resize_studio",
        // Loading the module decides, once, whether files can be dropped on its windows.
        [] {
            doc_resize::file_drop_support();
            return util::Status {};
        },
        // Its windows carry no icon of their own: only the root, the main window, the printer settings
        // and the multi-card sheet do.
        [](const WorkspaceContext& context) {
            tk::open_window<doc_resize::DocumentResizeStudio>(context.root, &context.queue, context.update_queue_ui);
        },
    };
}

// The manual crop studio: a modal window of its own over the root; the workspace frame stays empty.
WorkspaceTool manual_crop_tool()
{
    return WorkspaceTool {
        "manual_crop_studio",
        [] { return manual_crop::manual_crop_studio_module().ensure_loaded(); },
        [](const WorkspaceContext& context) { tk::open_window<manual_crop::ManualCropWorkspace>(context.root, &context.app); },
    };
}

} // namespace

WorkspaceTools default_workspace_tools()
{
    WorkspaceTools tools {
        card_workspace_tool<UIDWorkspace>("uid_module", uid_module),
        card_workspace_tool<BalAadhaarWorkspace>("bal_aadhaar_module", bal_aadhaar_module),
        card_workspace_tool<MahaIDWorkspace>("mahaid_module", mahaid_module),
        card_workspace_tool<PanCardWorkspace>("pan_module", pan_module),
        card_workspace_tool<VoterWorkspace>("voter_module", voter_module),
        card_workspace_tool<AyushmanWorkspace>("ayushman_module", ayushman_module),
        card_workspace_tool<AbhaWorkspace>("abha_module", abha_module),
        card_workspace_tool<PassportWorkspace>("passport_module", passport_module),
        manual_crop_tool(),
        document_resizer_tool(),
        open_multi_card_sheet,
    };
    return tools;
}

} // namespace kestrolane
