#pragma once
// The colours every window of the manual crop studio shares: darker than the main window's, with one
// colour per crop (front blue, back green, photo orange) wherever a crop is drawn or named.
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

} // namespace manual_crop
