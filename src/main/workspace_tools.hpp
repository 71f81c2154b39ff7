#pragma once
// The document tools that the main window's module buttons open. Each tool is a module: a one-time
// initialisation at its first use, then a constructor that builds the tool. A tool that this build
// does not have fails its initialisation, and its button takes the failure path.
#include "print_studio/queue_owner.hpp"
#include "tk/toplevel.hpp"
#include "util/result.hpp"

#include <functional>
#include <string>

namespace kestrolane {

// What a tool is built with: the workspace frame, the root window, the print queue and its counter's
// refresh, and the main window itself (the manual crop workspace uses it).
struct WorkspaceContext {
    tk::Frame parent_frame;
    tk::Toplevel root;
    PrintQueue& queue;
    std::function<void()> update_queue_ui;
    QueueOwner& app;
};

struct WorkspaceTool {
    std::string module; // "uid_module"
    std::function<util::Status()> ensure_loaded;
    // Builds the tool; an exception means it could not be built.
    std::function<void(const WorkspaceContext&)> open;
};

struct WorkspaceTools {
    WorkspaceTool aadhaar, bal_aadhaar, mahaid, pancard, voter, ayushman, abha, passport, manual_crop, doc_resize;
    // Opens the A4 card sheet in multi mode on the owner's queue; empty while this build has none.
    std::function<void(QueueOwner&)> open_multi_sheet;
};

// The tools of this build.
WorkspaceTools default_workspace_tools();

// A tool this build does not have: its initialisation always fails with a message naming it.
WorkspaceTool missing_tool(const std::string& module);

} // namespace kestrolane
