// Kestrolane's start-up: clean up print files left from earlier runs, prepare the configuration
// folder, log the start, build the main window on the root window and run the event loop until the
// operator exits. A failure before the event loop ends the process with exit code 1 and no message.
#include "main/app_info.hpp"
#include "main/config_store.hpp"
#include "main/important_warning_popup.hpp"
#include "main/kestrolane_master.hpp"
#include "main/resources.hpp"
#include "main/startup_log.hpp"
#include "main/version_check.hpp"
#include "platform/folders.hpp"
#include "platform/memory.hpp"
#include "print_studio/temp_print_files.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <cstdlib>
#include <ctime>
#include <exception>

namespace {

// The operator's acknowledgement of the notice window, for this run.
kestrolane::TermsOwner g_terms;

void log_start()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    auto exe = platform::executable_path();
    kestrolane::append_startup_log(platform::temp_folder(),
        kestrolane::startup_log_line(local, kestrolane::FROZEN, exe.ok() ? *exe : std::string()));
}

int start()
{
    using namespace kestrolane;
    platform::return_large_blocks_to_system();
    if (!cleanup_temp_prints(PRINT_ENGINE_CLEANUP_PREFIX))
        return 1;
    if (!prepare_config_store())
        return 1;
    log_start();
    if (!tk::initialize())
        return 1;
    tk::Toplevel root = tk::Toplevel::root_window();
    apply_app_icon(root);
    std::string api_url = resolve_api_url(std::getenv("KESTROLANE_API_URL"), [] { return load_config(); });
    try {
        if (!tk::open_window<KestrolaneMaster>(root, api_url))
            return 1;
        // The disclaimer greets the operator at every start, over the main window.
        tk::open_window<ImportantWarningPopup>(root, g_terms);
    } catch (const std::exception&) {
        return 1;
    }
    tk::run_event_loop();
    return 0;
}

} // namespace

int main()
{
    try {
        return start();
    } catch (...) {
        return 1;
    }
}
