#include "print_studio/print_studio_module.hpp"

#include "platform/printers.hpp"
#include "print_studio/temp_print_files.hpp"

namespace kestrolane {

util::ModuleInit& print_studio_module()
{
    // A folder that cannot be listed fails the load: the sheets must not open over leftovers.
    static util::ModuleInit module([] { return cleanup_temp_prints(PRINT_ENGINE_CLEANUP_PREFIX); });
    return module;
}

bool PRINTER_SUPPORT() { return platform::printer_support(); }

PrintHost print_studio_host() { return PrintHost { .pdf_info = {}, .printer_support = std::nullopt, .shred_delay = SHRED_DELAY }; }

} // namespace kestrolane
