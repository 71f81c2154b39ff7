#include "main/workspace_tools.hpp"

namespace kestrolane {

WorkspaceTool missing_tool(const std::string& module)
{
    return WorkspaceTool {
        module,
        [module] { return util::Status::failure("No module named '" + module + "' in this build"); },
        [](const WorkspaceContext&) {},
    };
}

WorkspaceTools default_workspace_tools()
{
    WorkspaceTools tools {
        missing_tool("uid_module"),
        missing_tool("bal_aadhaar_module"),
        missing_tool("mahaid_module"),
        missing_tool("pan_module"),
        missing_tool("voter_module"),
        missing_tool("ayushman_module"),
        missing_tool("abha_module"),
        missing_tool("passport_module"),
        missing_tool("manual_crop_studio"),
        missing_tool("doc_resize_studio"),
        nullptr,
    };
    return tools;
}

} // namespace kestrolane
