#pragma once
// "🪪 A Card": the Aadhaar card workspace. Page one rendered at scale 4, the sides cut as they are,
// card type "national_id".
#include "util/module_init.hpp"
#include "workspaces/card_workspace.hpp"

namespace kestrolane {

extern const CardWorkspaceSpec UID_WORKSPACE;

class UIDWorkspace : public CardWorkspace {
public:
    UIDWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
        std::function<void()> ui_update_callback);
    // With the services given instead of the module's own (an absent sheet or enhancer, in tests).
    UIDWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
        std::function<void()> ui_update_callback, CardServices services);

    // Spare helpers that no control reaches: the card boxes of "crop_coordinates.json" beside the
    // program, and a stronger text sharpening than the child workspace's.
    CropBoxes get_crop_box() const;
    static imaging::Image enhance_document_text(const imaging::Image& img);

    const std::filesystem::path& coords_file() const { return m_coords_file; }

private:
    std::filesystem::path m_coords_file;
};

// The module's one-time load: binds the print sheets and the face enhancer.
util::ModuleInit& uid_module();
// The services the load bound; all empty before it ran.
const CardServices& uid_module_services();

} // namespace kestrolane
