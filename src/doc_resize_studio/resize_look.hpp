#pragma once
// The look of the document resizer and of the photo and signature resizer opened over it, every
// colour and font of the two windows by its role: a light header band over the document resizer's
// dark working area or the photo resizer's light one, the same legal notice and status bars, and
// flat borderless buttons with white text.
#include "tk/look.hpp"

namespace doc_resize::look {

// ----- both windows
inline constexpr const char* HEADER = "#f3f6fb";       // header bands, the exact-resize dialog, the photo resizer's window
inline constexpr const char* HEADING = "#172033";      // titles and texts on the header colour
inline constexpr const char* NOTICE = "#781b25";       // the legal notice bar
inline constexpr const char* NOTICE_TEXT = "#ffe4e6";
inline constexpr const char* STATUS_TEXT = "#cbd5e1";
inline constexpr const char* BUTTON_TEXT = "white";
inline constexpr const char* BLUE = "#2563eb";
inline constexpr const char* GREEN = "#10b981";
inline constexpr const char* ORANGE = "#f59e0b";       // crop buttons, the crop band and the crop box
inline constexpr const char* QUIET = "#64748b";        // quiet buttons on the header colour, hints

// ----- the document resizer's dark working area
inline constexpr const char* DOC_WINDOW = "#07111f";
inline constexpr const char* DOC_PANEL = "#14233b";    // the fields' bar; also the photo resizer's status bar
inline constexpr const char* DOC_BAR = "#1b2d49";      // the view's bar and the status bar
inline constexpr const char* DOC_VIEW = "#06101c";     // behind the page
inline constexpr const char* DOC_TEXT = "#f8fafc";
inline constexpr const char* DOC_MUTED = "#94a3b8";
inline constexpr const char* DOC_READOUT = "#38bdf8";  // the file name, the zoom and the page count
inline constexpr const char* DOC_CYAN = "#06b6d4";
inline constexpr const char* DOC_RED = "#ef4444";
inline constexpr const char* DOC_SLATE = "#475569";
inline constexpr const char* DOC_DARK_BUTTON = "#334155"; // zoom steps and the close button

// ----- the photo and signature resizer's light working area
inline constexpr const char* PHOTO_PREVIEW = "#e8eef7";
inline constexpr const char* PHOTO_DROP = "#dbeafe";
inline constexpr const char* PHOTO_DROP_TEXT = "#075985";
inline constexpr const char* PHOTO_CYAN = "#0891b2";
inline constexpr const char* PHOTO_PURPLE = "#7c3aed";
inline constexpr const char* PHOTO_RED = "#991b1b";
inline constexpr const char* PHOTO_SHADE = "#000000";  // stippled over the image outside the crop box
inline constexpr const char* PHOTO_HANDLE_EDGE = "white";

// ----- fonts
inline constexpr const char* FAMILY = "Segoe UI";
inline constexpr tk::Font BUTTON_FONT { FAMILY, 9, "bold" };   // buttons, the zoom read-out, captions, the crop label
inline constexpr tk::Font LABEL_FONT { FAMILY, 8, "bold" };    // bars, fields' captions, check and radio buttons
inline constexpr tk::Font STATUS_FONT { FAMILY, 8 };
inline constexpr tk::Font FIELD_FONT { FAMILY, 7, "bold" };    // the document resizer's field names
inline constexpr tk::Font DOC_MARK_FONT { FAMILY, 27, "bold" };
inline constexpr tk::Font DOC_TITLE_FONT { FAMILY, 18, "bold" };
inline constexpr tk::Font DIALOG_TITLE_FONT { FAMILY, 16, "bold" };
inline constexpr tk::Font DIALOG_TEXT_FONT { FAMILY, 9 };
inline constexpr tk::Font PHOTO_MARK_FONT { FAMILY, 25, "bold" };
inline constexpr tk::Font PHOTO_TITLE_FONT { FAMILY, 16, "bold" };

// ----- buttons
inline constexpr tk::FlatButtonLook DOC_BUTTON { .foreground = BUTTON_TEXT, .font = BUTTON_FONT, .padx = 10, .pady = 8, .borderless = true };
inline constexpr tk::FlatButtonLook PHOTO_BUTTON { .foreground = BUTTON_TEXT, .font = BUTTON_FONT, .padx = 8, .pady = 7, .width = 10, .borderless = true };

} // namespace doc_resize::look
