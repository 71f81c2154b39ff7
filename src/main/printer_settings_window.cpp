/*
 * Lets the operator pick the default printer and stores the choice in the configuration file. The
 * constructor lists the printers, builds the window and preselects an entry from the saved name or
 * a guess; save_default() later merges the selection into the stored settings. Whether the listing
 * succeeded is remembered in between, because a failed one still fills the list with a placeholder
 * that must not be saved.
 */
#include "main/printer_settings_window.hpp"

#include "main/config_store.hpp"
#include "main/kestrolane_master.hpp"
#include "main/resources.hpp"
#include "main/shell_look.hpp"
#include "platform/printers.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace kestrolane {
namespace {

constexpr int WINDOW_WIDTH = 450;
constexpr int WINDOW_HEIGHT = 380;
constexpr const char* WINDOW_BG = shell_look::WINDOW;

// Names that mark a printer as a virtual one: print to file, document writers, fax.
constexpr std::array<std::string_view, 4> VIRTUAL_PRINTER_MARKS = { "PDF", "XPS", "FAX", "ONENOTE" };

std::string upper_case(std::string_view text)
{
    std::string upper(text);
    // std::toupper is undefined for negative values other than EOF, and UTF-8 bytes are negative
    // where char is signed, hence the unsigned char parameter.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// Returns an empty name when the key is absent or holds something other than a string, so a
// hand-edited file cannot make get() throw.
std::string saved_printer_of(const ConfigRecord& config)
{
    auto found = config.find("default_printer");
    if (found == config.end() || !found->is_string())
        return "";
    return found->get<std::string>();
}

} // namespace

// Returns the first printer whose upper-cased name contains none of the marks, or an empty string
// if there is none. From "Print to PDF" and "Office Laser" it picks "Office Laser".
std::string best_guess(const std::vector<std::string>& printers)
{
    for (const std::string& name : printers) {
        std::string upper = upper_case(name);
        bool is_virtual = std::any_of(VIRTUAL_PRINTER_MARKS.begin(), VIRTUAL_PRINTER_MARKS.end(),
            [&](std::string_view mark) { return upper.find(mark) != std::string::npos; });
        if (!is_virtual)
            return name;
    }
    return "";
}

// Tries the saved name, then the guess, then the first entry; -1 means an empty list. With "Print
// to PDF" and "Office Laser" listed and "Old Printer" saved, index_of() gives 2, the list's size
// and so not found, and the guess yields 1. The saved name must match exactly, including case.
int preselected_printer(const std::vector<std::string>& printers, const std::string& saved_printer)
{
    auto index_of = [&](const std::string& name) {
        return static_cast<int>(std::find(printers.begin(), printers.end(), name) - printers.begin());
    };
    if (int saved = index_of(saved_printer); saved < static_cast<int>(printers.size()))
        return saved;
    if (std::string guess = best_guess(printers); !guess.empty())
        return index_of(guess);
    return printers.empty() ? -1 : 0;
}

SettingsWindowPosition settings_window_position(int screen_width, int screen_height)
{
    // Centred by the fixed size, not the measured one.
    return tk::centred_position(screen_width, screen_height, WINDOW_WIDTH, WINDOW_HEIGHT);
}

PrinterSettingsWindow::PrinterSettingsWindow(const tk::Widget& root)
{
    std::vector<std::string> printers;
    if (auto listed = platform::list_printers()) {
        printers = std::move(*listed);
        m_printers_listed = true;
    } else {
        // The placeholder is the only entry, so it is preselected at index 0 and the operator sees
        // why there is no choice.
        printers = { NO_PRINTERS_FOUND };
    }

    m_set_win = tk::Toplevel(root);
    apply_app_icon(m_set_win);
    m_set_win.title("Global Printer Settings");
    m_set_win.geometry(std::to_string(WINDOW_WIDTH) + "x" + std::to_string(WINDOW_HEIGHT));
    m_set_win.configure({ { "-bg", WINDOW_BG } });
    m_set_win.grab_set();
    tk::update_idletasks();
    SettingsWindowPosition at = settings_window_position(m_set_win.screen_width(), m_set_win.screen_height());
    m_set_win.geometry("+" + std::to_string(at.x) + "+" + std::to_string(at.y));

    tk::Label(m_set_win, { { "-text", "⚙️ Software Settings" }, { "-font", tk::font(shell_look::WINDOW_TITLE_FONT) }, { "-fg", shell_look::TITLE },
                             { "-bg", WINDOW_BG } })
        .pack({ { "-pady", tk::Word({ 20, 10 }) } });
    tk::Label(m_set_win, { { "-text", "Select Default Hardware Printer:" }, { "-font", tk::font(shell_look::EMPHASIS_FONT) },
                             { "-fg", shell_look::SETTINGS_CAPTION }, { "-bg", WINDOW_BG } })
        .pack({ { "-anchor", "w" }, { "-padx", 30 } });

    // Read-only still allows choosing from the list but no typing, so the selection is one of the
    // listed names.
    m_printer_combo = tk::Combobox(m_set_win, { { "-font", tk::font(shell_look::CHOICE_FONT) }, { "-state", "readonly" } });
    m_printer_combo.set_values(printers);
    m_printer_combo.pack({ { "-fill", "x" }, { "-padx", 30 }, { "-pady", 10 }, { "-ipady", 4 } });

    // load_config() yields an empty record for a missing or unreadable file, so the window still
    // opens and falls back to the guess.
    int preselect = preselected_printer(printers, saved_printer_of(load_config()));
    if (preselect >= 0)
        m_printer_combo.set_current(preselect);

    tk::flat_button(m_set_win, "SAVE AS DEFAULT", shell_look::SAVE, shell_look::SAVE_BUTTON, [this] { save_default(); })
        .pack({ { "-fill", "x" }, { "-padx", 30 }, { "-pady", 20 } });
}

// Passes a record with the single key "default_printer"; save_config() merges it, so the other
// stored settings survive.
void PrinterSettingsWindow::save_default()
{
    std::string selected_printer = m_printer_combo.get();
    // The placeholder names no printer: storing it would send every later print to a queue that
    // does not exist.
    if (selected_printer.empty() || !m_printers_listed)
        return;
    // A failed save has shown its own "System Error"; the window stays open so the operator can try
    // again, and nothing claims the printer was saved.
    if (!save_config(ConfigRecord { { "default_printer", selected_printer } }))
        return;
    tk::dialogs().show_info("Saved",
        "'" + selected_printer + "' has been saved as your Default Printer for Kestrolane!\n\n(This will not affect your Windows OS defaults)",
        m_set_win);
    // The window may already have been closed while the message was showing.
    if (m_set_win.exists())
        m_set_win.destroy();
}

// Only the parent window is handed over: the settings window reads and writes the configuration
// itself, and the main window keeps no copy of the printer name.
void KestrolaneMaster::open_settings_panel()
{
    tk::open_window<PrinterSettingsWindow>(root());
}

} // namespace kestrolane
