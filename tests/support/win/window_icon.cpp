#include "window_icon.hpp"

#include "tk/interpreter.hpp"

#include <windows.h>

#include <cstdint>
#include <string>

namespace testing_support {

// Tk hands `wm iconphoto` to the wrapper window round the top-level as WM_SETICON; a window without
// one shows its class's icon and answers WM_GETICON with none.
bool has_window_icon(const tk::Widget& window)
{
    tk::update();
    auto inner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(tk::call_text({ "winfo", "id", window.path() }), nullptr, 16)));
    HWND wrapper = GetAncestor(inner, GA_ROOT);
    if (!wrapper)
        return false;
    return SendMessageW(wrapper, WM_GETICON, ICON_BIG, 0) != 0 || SendMessageW(wrapper, WM_GETICON, ICON_SMALL, 0) != 0;
}

} // namespace testing_support
