// Kestrolane's start-up: clean up print files left from earlier runs, prepare the configuration
// folder, log the start, build the main window on the root window and run the event loop until the
// operator exits. A failure before the event loop ends the process with exit code 1 and no message;
// a private folder for print files that cannot be had is not such a failure: it is reported on
// standard error, and only printing through a print file is refused later, with its reason.
#include "main/app_info.hpp"
#include "main/config_store.hpp"
#include "main/important_warning_popup.hpp"
#include "main/kestrolane_master.hpp"
#include "main/resources.hpp"
#include "main/startup_log.hpp"
#include "main/version_check.hpp"
#include "platform/folders.hpp"
#include "platform/local_time.hpp"
#include "platform/memory.hpp"
#include "print_studio/temp_print_files.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "util/log.hpp"

#include <cstdlib>
#include <ctime>
#include <exception>

namespace {

// The operator's acknowledgement of the notice window, for this run.
kestrolane::TermsOwner g_terms;

void log_start()
{
    std::time_t now = std::time(nullptr);
    std::tm local = platform::local_time(now);
    auto exe = platform::executable_path();
    kestrolane::append_startup_log(platform::temp_folder(),
        kestrolane::startup_log_line(local, kestrolane::FROZEN, exe.ok() ? *exe : std::string()));
}

// Another account, or a damaged folder, must never keep the program from starting.
void clean_up_print_files()
{
    using namespace kestrolane;
    if (auto folder = temp_print_folder(); !folder) {
        util::log_line(folder.message() + " Old print files are not cleaned up, and printing through a print file is not possible.");
        return;
    }
    if (util::Status cleaned = cleanup_temp_prints(PRINT_ENGINE_CLEANUP_PREFIX); !cleaned)
        util::log_line("old print files are not cleaned up: " + cleaned.message());
}

int start()
{
    using namespace kestrolane;
    platform::return_large_blocks_to_system();
    clean_up_print_files();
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
