#include "print_studio/print_studio_module.hpp"

#include "platform/printers.hpp"
#include "print_studio/temp_print_files.hpp"

namespace kestrolane {
namespace {

bool g_printer_support = false;

} // namespace

util::ModuleInit& print_studio_module()
{
    static util::ModuleInit module([] {
        g_printer_support = platform::printer_support();
        // A folder that cannot be listed fails the load: the sheets must not open over leftovers.
        return cleanup_temp_prints(PRINT_ENGINE_CLEANUP_PREFIX);
    });
    return module;
}

bool PRINTER_SUPPORT() { return g_printer_support; }

PrintHost print_studio_host() { return PrintHost { .pdf_info = {}, .printer_support = g_printer_support, .shred_delay = SHRED_DELAY }; }

} // namespace kestrolane
