#pragma once
// The main window: the notice strip, the top bar (refresh, queue counter, clock, exit), the sidebar of
// document modules and production buttons, and the workspace frame with the dashboard.
//
// Its operations are spread over files named after what they do: construction and layout here,
// the queue and production actions in print_queue_actions.cpp, the module buttons in
// workspace_launcher.cpp, the dashboard in dashboard.cpp.
#include "main/workspace_tools.hpp"
#include "print_studio/queue_owner.hpp"
#include "tk/canvas.hpp"
#include "tk/photo.hpp"
#include "tk/toplevel.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrolane {

class KestrolaneMaster final : public QueueOwner {
public:
    // Builds the main window on `root` (the root window, or any top-level in tests), shows it,
    // starts the clock and the notice, and schedules the version check.
    KestrolaneMaster(const tk::Toplevel& root, std::string api_url, WorkspaceTools tools = default_workspace_tools());
    const tk::Toplevel& window() const { return m_root; }

    // QueueOwner
    const tk::Toplevel& root() const override { return m_root; }
    PrintQueue& shared_print_queue() override { return m_shared_print_queue; }
    void update_queue_ui() override;

    // Print queue and production actions.
    void clear_global_queue();
    // Appends copies of the pair; throws std::invalid_argument with the operator's message when a side
    // is missing or the queue is full.
    void add_to_print_queue(const imaging::Image* front_img, const imaging::Image* back_img);
    void open_global_print_studio();
    void app_refresh();
    void system_shutdown();

    // The dashboard, and the strip of it where the update banner goes.
    void show_welcome_dashboard();
    const tk::Frame& update_banner_frame() const { return m_update_banner_frame; }
    const tk::Frame& workspace() const { return m_workspace; }
    const std::string& api_url() const { return m_api_url; }

    // The module buttons.
    void load_aadhaar_module();
    void load_bal_aadhaar_module();
    void load_mahaid_module();
    void load_pancard_module();
    void load_voter_module();
    void load_ayushman_module();
    void load_abha_module();
    void load_passport_module();
    void load_manual_crop_module();
    void load_doc_resize_module();

    // Printer settings.
    void open_settings_panel();

    // How a confirmed exit ends the process; tests replace it.
    std::function<void(int exit_code)> terminate_process;
    // The A4 card sheets the manual crop workspace opened.
    std::vector<tk::Widget> active_studios;

private:
    void setup_master_ui();
    tk::Button create_hover_button(const tk::Widget& parent, const std::string& text, const std::string& default_color,
        const std::string& hover_color, tk::Command command);
    void run_marquee();
    void update_clock();
    void clear_workspace();
    void open_in_workspace(const WorkspaceTool& tool);

    tk::Toplevel m_root;
    std::string m_api_url;
    WorkspaceTools m_tools;
    PrintQueue m_shared_print_queue;

    tk::Canvas m_marquee_canvas;
    tk::Canvas::Item m_text_id = 0;
    tk::Photo m_notice_image;
    tk::Label m_queue_status_lbl;
    tk::Label m_clock_lbl;
    tk::Frame m_workspace;
    tk::Frame m_update_banner_frame;
};

} // namespace kestrolane
