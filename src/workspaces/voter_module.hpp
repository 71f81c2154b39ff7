#pragma once
// "🗳️ Election ID Card": the Voter ID workspace. Page one rendered at scale 4, each side tightened to
// its ink and kept square-cornered, previews letterboxed; card type "voterid".
#include "util/module_init.hpp"
#include "workspaces/card_workspace.hpp"

namespace kestrolane {

extern const CardWorkspaceSpec VOTER_WORKSPACE;

class VoterWorkspace : public CardWorkspace {
public:
    VoterWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
        std::function<void()> ui_update_callback);
    // With the services given instead of the module's own (an absent sheet or enhancer, in tests).
    VoterWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
        std::function<void()> ui_update_callback, CardServices services);
};

// The module's one-time load: binds the print sheets and the face enhancer.
util::ModuleInit& voter_module();
const CardServices& voter_module_services();

} // namespace kestrolane
