#pragma once
// "👦 B A Card": the child-Aadhaar workspace. Page one rendered at scale 6 and both sides sharpened
// for their small print, card type "child_id".
#include "util/module_init.hpp"
#include "workspaces/card_workspace.hpp"

namespace kestrolane {

extern const CardWorkspaceSpec BAL_AADHAAR_WORKSPACE;

class BalAadhaarWorkspace : public CardWorkspace {
public:
    BalAadhaarWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
        std::function<void()> ui_update_callback);
    BalAadhaarWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
        std::function<void()> ui_update_callback, CardServices services);
};

util::ModuleInit& bal_aadhaar_module();
const CardServices& bal_aadhaar_module_services();

} // namespace kestrolane
