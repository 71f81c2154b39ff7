#pragma once
// The Tcl and Tk C headers, for this layer's .cpp files only. Xlib defines `Status` as a macro, which
// would rewrite util::Status; the macro is not needed once the headers are read.
#include <tcl.h>
#include <tk.h>
#undef Status
