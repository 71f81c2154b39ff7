#pragma once
// The look of the application shell's windows, every colour and font by its role: the main window
// (notice marquee, top bar, sidebar, dashboard, update banner), the printer settings window and the
// "Important Warning" notice. The sidebar's buttons keep their own colours in their tables
// (kestrolane_master.cpp), one pair of default and hover colour a module.
#include "tk/look.hpp"

namespace kestrolane::shell_look {

inline constexpr const char* WINDOW = "#0f172a";       // the main window, the dashboard, the settings window
inline constexpr const char* PANEL = "#1e293b";        // top bar, sidebar, the dashboard's compliance box
inline constexpr const char* NOTICE = "#991b1b";       // the legal-notice marquee
inline constexpr const char* NOTICE_TEXT = "#fecaca";
inline constexpr const char* SEPARATOR = "#334155";
inline constexpr const char* SIDEBAR_HEADING = "#64748b";
inline constexpr const char* PRODUCT = "#38bdf8";      // "Kestrolane" in the top bar
inline constexpr const char* QUEUE_COUNTER = "#fbbf24";
inline constexpr const char* CLOCK = "#f87171";
inline constexpr const char* REFRESH = "#b45309";
inline constexpr const char* REFRESH_PRESSED = "#92400e";
inline constexpr const char* EXIT = "#9f1239";
inline constexpr const char* EXIT_PRESSED = "#881337";
inline constexpr const char* BUTTON_TEXT = "white";
inline constexpr const char* TITLE = "#f8fafc";        // the dashboard's and the settings window's titles
inline constexpr const char* COMPLIANCE = "#10b981";
inline constexpr const char* COMPLIANCE_TEXT = "#cbd5e1";
inline constexpr const char* SETTINGS_CAPTION = "#94a3b8";
inline constexpr const char* SAVE = "#10b981";
inline constexpr const char* UPDATE_BANNER = "#f59e0b";
inline constexpr const char* UPDATE_BANNER_TEXT = "#0f172a";
// The "Important Warning" notice: amber paper.
inline constexpr const char* WARNING_PAPER = "#fef3c7";
inline constexpr const char* WARNING_TEXT = "#1e293b";
inline constexpr const char* WARNING_HEADING = "#b45309";
inline constexpr const char* WARNING_ACCENT = "#d97706"; // its separators and its button

inline constexpr const char* FAMILY = "Segoe UI";
inline constexpr tk::Font DASHBOARD_TITLE_FONT { FAMILY, 26, "bold" };
inline constexpr tk::Font PRODUCT_FONT { FAMILY, 20, "bold" };
inline constexpr tk::Font WINDOW_TITLE_FONT { FAMILY, 16, "bold" };  // the settings window's and the notice's titles
inline constexpr tk::Font COMPLIANCE_FONT { FAMILY, 13, "bold" };
inline constexpr tk::Font STRONG_FONT { FAMILY, 11, "bold" };        // queue counter, clock, update banner, save button
inline constexpr tk::Font CHOICE_FONT { FAMILY, 11 };                // the printer list
inline constexpr tk::Font EMPHASIS_FONT { FAMILY, 10, "bold" };      // the notice's text and button, the settings caption
inline constexpr tk::Font BUTTON_FONT { FAMILY, 9, "bold" };         // top bar and sidebar buttons, sidebar headings
inline constexpr tk::Font TEXT_FONT { FAMILY, 9 };

inline constexpr tk::FlatButtonLook TOP_BAR_BUTTON { .foreground = BUTTON_TEXT, .font = BUTTON_FONT, .padx = 9, .pady = 3, .borderless = true,
    .focus_ring = false };
inline constexpr tk::FlatButtonLook SIDEBAR_BUTTON { .foreground = BUTTON_TEXT, .font = BUTTON_FONT, .padx = 15, .pady = 5, .borderless = true,
    .focus_ring = false, .anchor = "w" };
inline constexpr tk::FlatButtonLook SAVE_BUTTON { .foreground = BUTTON_TEXT, .font = STRONG_FONT, .pady = 10 };
inline constexpr tk::FlatButtonLook UPDATE_BUTTON { .foreground = UPDATE_BANNER_TEXT, .font = STRONG_FONT, .pady = 6 };
inline constexpr tk::FlatButtonLook WARNING_BUTTON { .foreground = BUTTON_TEXT, .font = EMPHASIS_FONT };

} // namespace kestrolane::shell_look
