#pragma once
// "👨‍🎓 Document Production Module": the MahaID card workspace. The card's front and back come from
// the document's first two pages, or from its one page split across at half the height of its ink;
// each side is cut tight to its ink and given the rounded corners of a PVC card on white. Card type
// "child_id".
#include "util/module_init.hpp"
#include "workspaces/card_workspace.hpp"

namespace kestrolane {

extern const CardWorkspaceSpec MAHAID_WORKSPACE;

class MahaIDWorkspace : public CardWorkspace {
public:
    MahaIDWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
        std::function<void()> ui_update_callback);
    // With the services given instead of the module's own (an absent sheet or enhancer, in tests).
    MahaIDWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
        std::function<void()> ui_update_callback, CardServices services);

    // A spare text sharpening that no control reaches: sharpness 2.0, then contrast 1.08.
    static imaging::Image enhance_document_text(const imaging::Image& img);
};

// The tight, square-cornered front and back of a MahaID document rendered at `render_scale`: pages
// one and two tightened each (later pages ignored), or the one page split by split_ink_block.
util::Result<CardPair> take_mahaid_sides(pdf::Document& doc, double render_scale);

// The module's one-time load: binds the print sheets and the face enhancer.
util::ModuleInit& mahaid_module();
// The services the load bound; all empty before it ran.
const CardServices& mahaid_module_services();

} // namespace kestrolane
