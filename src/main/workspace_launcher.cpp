// The module buttons: each loads its tool once and builds it, in the workspace frame or in a window of
// its own, and falls back to the dashboard (after an error box for some tools) when that fails.
#include "main/kestrolane_master.hpp"

#include "tk/dialogs.hpp"
#include "util/exception_text.hpp"

#include <exception>
#include <optional>

namespace kestrolane {
namespace {

// The error box a tool shows when it cannot be opened; no title means no box.
struct LaunchFailure {
    const char* title = nullptr;
    const char* text = nullptr; // followed by the error's own message
};

// Loads and builds a tool; the error's message when either fails.
std::optional<std::string> launch(const WorkspaceTool& tool, const WorkspaceContext& context)
{
    util::Status loaded = tool.ensure_loaded();
    if (!loaded)
        return loaded.message();
    try {
        tool.open(context);
    } catch (...) {
        return util::current_exception_text();
    }
    return std::nullopt;
}

} // namespace

void KestrolaneMaster::open_in_workspace(const WorkspaceTool& tool)
{
    static const std::pair<const char*, LaunchFailure> failures[] = {
        { "bal_aadhaar_module", { "Error", "Bal Aadhaar module file 'bal_aadhaar_module' is missing!\n" } },
        { "abha_module", { "Error", "ABHA module missing or failed:\n" } },
        { "passport_module", { "Module Error", "Failed to load Passport module:\n" } },
        { "manual_crop_studio", { "Manual Crop Studio Error", "Failed to load Manual Crop Studio:\n" } },
    };
    clear_workspace();
    WorkspaceContext context { m_workspace, m_root, m_shared_print_queue, [this] { update_queue_ui(); }, *this };
    std::optional<std::string> error = launch(tool, context);
    if (!error)
        return;
    for (const auto& [module, failure] : failures)
        if (tool.module == module)
            tk::dialogs().show_error(failure.title, failure.text + *error, m_root);
    if (m_root.exists())
        show_welcome_dashboard();
}

void KestrolaneMaster::load_aadhaar_module() { open_in_workspace(m_tools.aadhaar); }
void KestrolaneMaster::load_bal_aadhaar_module() { open_in_workspace(m_tools.bal_aadhaar); }
void KestrolaneMaster::load_mahaid_module() { open_in_workspace(m_tools.mahaid); }
void KestrolaneMaster::load_pancard_module() { open_in_workspace(m_tools.pancard); }
void KestrolaneMaster::load_voter_module() { open_in_workspace(m_tools.voter); }
void KestrolaneMaster::load_ayushman_module() { open_in_workspace(m_tools.ayushman); }
void KestrolaneMaster::load_abha_module() { open_in_workspace(m_tools.abha); }
void KestrolaneMaster::load_passport_module() { open_in_workspace(m_tools.passport); }
void KestrolaneMaster::load_manual_crop_module() { open_in_workspace(m_tools.manual_crop); }

void KestrolaneMaster::load_doc_resize_module()
{
    util::Status loaded = m_tools.doc_resize.ensure_loaded();
    if (!loaded) {
        tk::dialogs().show_error("Doc Resize Studio Error", "Failed to load Doc Resize Studio module.\n\n" + loaded.message(), m_root);
        return;
    }
    WorkspaceContext context { m_workspace, m_root, m_shared_print_queue, [this] { update_queue_ui(); }, *this };
    try {
        m_tools.doc_resize.open(context);
    } catch (...) {
        tk::dialogs().show_error("Doc Resize Studio Error", "Failed to open Doc Resize Studio.\n\n" + util::current_exception_text(), m_root);
    }
}

} // namespace kestrolane
