#pragma once
// "💳 PAN Card": the PAN card workspace. Page one rendered at scale 4, each side tightened to its ink
// and given the rounded corners of a PVC card on white, card type "pancard".
#include "util/module_init.hpp"
#include "workspaces/card_workspace.hpp"

namespace kestrolane {

extern const CardWorkspaceSpec PAN_CARD_WORKSPACE;

class PanCardWorkspace : public CardWorkspace {
public:
    PanCardWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
        std::function<void()> ui_update_callback);
    // With the services given instead of the module's own (an absent sheet or enhancer, in tests).
    PanCardWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
        std::function<void()> ui_update_callback, CardServices services);
};

// The module's one-time load: binds the print sheets and the face enhancer.
util::ModuleInit& pan_module();
const CardServices& pan_module_services();

} // namespace kestrolane
