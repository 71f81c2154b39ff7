#include "window_icon.hpp"

#include "tk/interpreter.hpp"

#include <windows.h>

#include <cstdint>
#include <string>

namespace testing_support {

// Tk hands `wm iconphoto` to the wrapper window round the top-level as WM_SETICON; a window without
// one shows its class's icon and answers WM_GETICON with none.
std::optional<IconSize> window_icon_size(const tk::Widget& window)
{
    tk::update();
    auto inner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(tk::call_text({ "winfo", "id", window.path() }), nullptr, 16)));
    HWND wrapper = GetAncestor(inner, GA_ROOT);
    if (!wrapper)
        return std::nullopt;
    auto icon = reinterpret_cast<HICON>(SendMessageW(wrapper, WM_GETICON, ICON_BIG, 0));
    if (!icon)
        icon = reinterpret_cast<HICON>(SendMessageW(wrapper, WM_GETICON, ICON_SMALL, 0));
    if (!icon)
        return std::nullopt;
    ICONINFO info {};
    if (!GetIconInfo(icon, &info))
        return IconSize {};
    BITMAP bitmap {};
    HBITMAP picture = info.hbmColor ? info.hbmColor : info.hbmMask;
    IconSize size;
    if (GetObjectW(picture, sizeof bitmap, &bitmap))
        size = { bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2 };
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return size;
}

bool has_window_icon(const tk::Widget& window) { return window_icon_size(window).has_value(); }

} // namespace testing_support
