// Kestrolane: starts the window system, builds the main window on the root window and runs the event
// loop until the operator exits.
#include "main/kestrolane_master.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <cstdio>

int main()
{
    util::Status started = tk::initialize();
    if (!started) {
        std::fprintf(stderr, "kestrolane: %s\n", started.message().c_str());
        return 1;
    }
    tk::open_window<kestrolane::KestrolaneMaster>(tk::Toplevel::root_window());
    tk::run_event_loop();
    return 0;
}
