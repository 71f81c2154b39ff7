#pragma once
// The look every window of the manual crop studio shares: colours darker than the main window's,
// with one colour per crop (front blue, back green, photo orange) wherever a crop is drawn or named,
// the fonts by role and the flat buttons.
#include "tk/look.hpp"

namespace manual_crop {

inline constexpr const char* BG = "#0b1220";      // windows and the body behind the columns
inline constexpr const char* PANEL = "#172235";   // header bars, side columns, dialogs
inline constexpr const char* PREVIEW = "#0f172a"; // viewport, preview boxes, entries
inline constexpr const char* BORDER = "#334155";
inline constexpr const char* WHITE = "#f8fafc";
inline constexpr const char* MUTED = "#94a3b8";
inline constexpr const char* BLUE = "#2563eb";   // front
inline constexpr const char* GREEN = "#10b981";  // back
inline constexpr const char* ORANGE = "#f59e0b"; // photo
inline constexpr const char* RED = "#ef4444";
inline constexpr const char* SKY = "#38bdf8";    // titles and the zoom read-out
inline constexpr const char* BAR = "#111c2e";    // zoom bar and status bar
inline constexpr const char* SLATE = "#475569";  // quiet buttons
inline constexpr const char* DARK_TEXT = "#111827"; // text on orange

inline constexpr const char* FAMILY = "Segoe UI";
inline constexpr tk::Font STUDIO_TITLE_FONT { FAMILY, 19, "bold" };    // "✂ MANUAL CROPPING"
inline constexpr tk::Font PREVIEW_TITLE_FONT { FAMILY, 18, "bold" };   // "✓ FINAL PRINT PREVIEW"
inline constexpr tk::Font ENHANCER_TITLE_FONT { FAMILY, 16, "bold" };  // "✨ Image Enhancer"
inline constexpr tk::Font STEP_HEADING_FONT { FAMILY, 15, "bold" };    // the next-step dialog's heading
inline constexpr tk::Font PASSWORD_HEADING_FONT { FAMILY, 14, "bold" };
inline constexpr tk::Font SECTION_FONT { FAMILY, 12, "bold" };         // "CROP RESULTS"
inline constexpr tk::Font VIEWPORT_FONT { FAMILY, 11, "bold" };        // "DOCUMENT VIEWPORT"
inline constexpr tk::Font ENTRY_FONT { FAMILY, 11 };                   // the password entry
inline constexpr tk::Font CHOICE_FONT { FAMILY, 10, "bold" };          // the next steps, the enhancer's main buttons
inline constexpr tk::Font MESSAGE_FONT { FAMILY, 10 };                 // a dialog's subtitle, the enhancer's waiting text
inline constexpr tk::Font BUTTON_FONT { FAMILY, 9, "bold" };           // buttons, radio buttons, the zoom read-out, captions
inline constexpr tk::Font TEXT_FONT { FAMILY, 9 };                     // the final preview's state, the password hint
inline constexpr tk::Font CAPTION_FONT { FAMILY, 8, "bold" };          // column captions, result boxes' titles, zoom steps
inline constexpr tk::Font SMALL_FONT { FAMILY, 8 };                    // the status bar, the file name, notes

inline constexpr tk::FlatButtonLook STUDIO_BUTTON { .foreground = WHITE, .font = BUTTON_FONT, .padx = 8, .pady = 10 };
inline constexpr tk::FlatButtonLook ZOOM_BUTTON { .foreground = WHITE, .font = CAPTION_FONT, .width = 7, .hand_cursor = false };
inline constexpr tk::FlatButtonLook DIALOG_BUTTON { .foreground = WHITE, .font = BUTTON_FONT, .padx = 16, .pady = 8 };
inline constexpr tk::FlatButtonLook CHOICE_BUTTON { .foreground = WHITE, .font = CHOICE_FONT, .pady = 8 };
inline constexpr tk::FlatButtonLook PREVIEW_BUTTON { .foreground = WHITE, .font = BUTTON_FONT, .pady = 10 };
inline constexpr tk::FlatButtonLook PREVIEW_CLOSE_BUTTON { .foreground = WHITE, .font = BUTTON_FONT, .pady = 8 };
inline constexpr tk::FlatButtonLook ENHANCER_BUTTON { .foreground = WHITE, .font = CHOICE_FONT };
inline constexpr tk::FlatButtonLook ENHANCER_QUIET_BUTTON { .foreground = WHITE, .font = BUTTON_FONT };

} // namespace manual_crop
