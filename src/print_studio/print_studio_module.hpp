#pragma once
// The print studio module: the print engine, the A4 card sheet and the 4x6 photo sheet. Its
// one-time load, at the first use by a workspace, shreds the print engine's files left over from
// earlier runs, before any of its sheets opens. A failed load is tried again at the next use.
// Whether print jobs are possible (PRINTER_SUPPORT) is asked at each print, not at the load: the
// print server may be down when the first sheet opens and back by the time it prints.
#include "print_studio/secure_print_engine.hpp"
#include "util/module_init.hpp"

namespace kestrolane {

util::ModuleInit& print_studio_module();

// Whether print jobs are possible now: the print server answers.
bool PRINTER_SUPPORT();

// The engine as this module holds it: PRINTER_SUPPORT asked at each print, no document information
// in its PDFs, the standard shredding delay.
PrintHost print_studio_host();

} // namespace kestrolane
