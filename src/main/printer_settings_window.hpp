#pragma once
// "Global Printer Settings": the operator picks the printer this application prints on, stored as the
// configuration's `default_printer`. The print system's own default printer is never changed.
#include "tk/toplevel.hpp"
#include "tk/widget.hpp"

#include <string>
#include <vector>

namespace kestrolane {

// What the list shows when the print system cannot be asked for its printers.
inline constexpr const char* NO_PRINTERS_FOUND = "No Printers Found";

class PrinterSettingsWindow {
public:
    // Lists the printers anew, opens the window over `root` with the input grab, and preselects the
    // saved printer or else a likely physical one.
    explicit PrinterSettingsWindow(const tk::Widget& root);
    const tk::Toplevel& window() const { return m_set_win; }

    // "SAVE AS DEFAULT": stores the shown printer, confirms, and closes the window.
    void save_default();

private:
    tk::Toplevel m_set_win;
    tk::Combobox m_printer_combo;
    // False when the list holds only the placeholder, which names no printer and is never stored.
    bool m_printers_listed = false;
};

// The first printer that looks physical: its upper-case name holds none of "PDF", "XPS", "FAX",
// "ONENOTE". Empty when there is none.
std::string best_guess(const std::vector<std::string>& printers);

// The index to preselect: the saved name when it is listed exactly (letter case included), else the
// best guess, else the first entry; -1 for an empty list.
int preselected_printer(const std::vector<std::string>& printers, const std::string& saved_printer);

// The window's top-left corner: centred on the screen by its fixed 450 x 380 size (tk::centred_position).
using SettingsWindowPosition = tk::ScreenPoint;
SettingsWindowPosition settings_window_position(int screen_width, int screen_height);

} // namespace kestrolane
