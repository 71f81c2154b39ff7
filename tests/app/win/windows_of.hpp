#pragma once
// A program's top-level windows found from outside it, by the process that made them.
#include "platform/win/unicode.hpp"

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace testing_support {

// The visible top-level window of `process` titled `title`, waited for up to `seconds`; nullptr
// when none came.
inline HWND window_of(DWORD process, const std::string& title, double seconds)
{
    struct Search {
        DWORD process;
        std::wstring title;
        HWND found = nullptr;
    } search { process, platform::win::widen(title) };
    auto look_at = [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != search->process || !IsWindowVisible(window))
            return TRUE;
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
        if (text == search->title)
            search->found = window;
        return search->found == nullptr;
    };
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        EnumWindows(look_at, reinterpret_cast<LPARAM>(&search));
        if (search.found || std::chrono::steady_clock::now() >= end)
            return search.found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace testing_support
