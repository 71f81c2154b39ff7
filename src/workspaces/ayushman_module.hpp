#pragma once
// "🏥 Ayushman Card (PM-JAY)": the Ayushman card workspace. Page one rendered at scale 10, the card
// boxes chosen by the page's shape, sides too small to print refused, previews letterboxed; one card
// at a time (the output buttons only while a card is held, the workspace emptied once it is queued);
// card type "ayushmancard".
#include "util/module_init.hpp"
#include "workspaces/card_workspace.hpp"

namespace kestrolane {

extern const CardWorkspaceSpec AYUSHMAN_WORKSPACE;

class AyushmanWorkspace : public CardWorkspace {
public:
    AyushmanWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& main_root, PrintQueue& print_queue,
        std::function<void()> update_queue_callback);
    // With the services given instead of the module's own (an absent sheet or enhancer, in tests).
    AyushmanWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& main_root, PrintQueue& print_queue,
        std::function<void()> update_queue_callback, CardServices services);
};

// Page one of `doc` rendered at `render_scale` and cut by its shape.
util::Result<CardPair> take_ayushman_sides(pdf::Document& doc, double render_scale);

// The module's one-time load: binds the print sheets and the face enhancer.
util::ModuleInit& ayushman_module();
const CardServices& ayushman_module_services();

} // namespace kestrolane
