#pragma once
// The look the card workspaces share, every colour and font by its role: the slate bar, column and
// previews, the action buttons' colours, and the "Security Check" dialog. What differs between the
// workspaces (their title's colour, sizes of fonts and paddings, the dialog's unlock colour) stays in
// each one's CardWorkspaceSpec and layout tables.
#include "tk/look.hpp"

namespace kestrolane::workspace_look {

inline constexpr const char* WINDOW = "#0f172a";       // the content behind the column and the previews
inline constexpr const char* PANEL = "#1e293b";        // the title bar, the column, the canvases, the dialog
inline constexpr const char* CANVAS_RING = "#334155";
inline constexpr const char* CAPTION = "#e2e8f0";      // the previews' headings
inline constexpr const char* MUTED = "#94a3b8";        // "No file loaded", the dialog's hint
inline constexpr const char* BUTTON_TEXT = "white";
inline constexpr const char* UPLOAD = "#10b981";
inline constexpr const char* PHOTO_FIX = "#f59e0b";
inline constexpr const char* QUEUE = "#2563eb";
inline constexpr const char* QUICK_PRINT = "#8b5cf6";
inline constexpr const char* PHOTO_PRINT = "#d946ef";
inline constexpr const char* ENHANCE = "#3b82f6";      // the ABHA workspace's bar button
inline constexpr const char* ABHA_TITLE = "#10b981";
inline constexpr const char* DIALOG_ERROR = "#ef4444";

inline constexpr const char* FAMILY = "Segoe UI";
inline constexpr tk::Font DIALOG_ENTRY_FONT { FAMILY, 14 };
inline constexpr tk::Font DIALOG_HEADING_FONT { FAMILY, 13, "bold" };
inline constexpr tk::Font ABHA_TITLE_FONT { FAMILY, 12, "bold" };
inline constexpr tk::Font STRONG_FONT { FAMILY, 10, "bold" };  // the dialog's unlock button, the ABHA captions and upload
inline constexpr tk::Font BUTTON_FONT { FAMILY, 9, "bold" };   // the ABHA actions, the dialog's error line
inline constexpr tk::Font TEXT_FONT { FAMILY, 9 };             // the dialog's hint
inline constexpr tk::Font SMALL_FONT { FAMILY, 8 };            // the ABHA file name
// A workspace whose layout table gives the size.
constexpr tk::Font bold_font(int size) { return { FAMILY, size, "bold" }; }
constexpr tk::Font plain_font(int size) { return { FAMILY, size, "" }; }

inline constexpr tk::FlatButtonLook ACTION_BUTTON { .foreground = BUTTON_TEXT, .font = BUTTON_FONT, .pady = 6 };
inline constexpr tk::FlatButtonLook BAR_BUTTON { .foreground = BUTTON_TEXT, .font = BUTTON_FONT, .padx = 10 };
inline constexpr tk::FlatButtonLook UNLOCK_BUTTON { .foreground = BUTTON_TEXT, .font = STRONG_FONT, .hand_cursor = false };

} // namespace kestrolane::workspace_look
