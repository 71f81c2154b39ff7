#pragma once
// Tying C++ window objects to their Tk windows.
//
// A window class holds its Tk window in a field and exposes it as `window()`. open_window() makes
// the object live exactly as long as that window: closing the window (by its close box, by destroy(),
// or by destroying its parent) cancels the object's timers, disarms its callbacks and deletes it —
// after the running callback returns, so a method that ran a nested loop can check
// `window().exists()` and leave.
//
// A dialog that a caller reads after it closed (a password prompt) lives on the caller's stack instead
// and holds a ScopedWindow, which destroys the Tk window when the object goes away first.
#include "tk/callbacks.hpp"
#include "tk/interpreter.hpp"
#include "tk/widget.hpp"

#include <memory>
#include <utility>

namespace tk {

template <class T, class... Args>
T* open_window(Args&&... args)
{
    auto object = std::make_shared<T>(std::forward<Args>(args)...);
    T* raw = object.get();
    const Widget& window = raw->window();
    if (!window.exists())
        return nullptr; // closed while it was being built; the object goes now
    keep_alive_with(window.path(), std::move(object));
    return raw;
}

template <class W>
class ScopedWindow : public W {
public:
    ScopedWindow() = default;
    explicit ScopedWindow(W window) : W(std::move(window)) {}
    ScopedWindow(ScopedWindow&&) = default;
    ScopedWindow& operator=(ScopedWindow&&) = default;
    ~ScopedWindow()
    {
        if (!this->empty() && initialized())
            guarded([this] { this->destroy(); });
    }
};



// Wraps callables so that they do nothing once the object holding the token is gone: for callbacks
// handed to windows that may outlive their owner.
class LifeToken {
public:
    LifeToken() = default;
    LifeToken(const LifeToken&) = delete;
    LifeToken& operator=(const LifeToken&) = delete;

    template <class F>
    auto wrap(F action) const
    {
        return [alive = std::weak_ptr<const bool>(m_alive), action = std::move(action)](auto&&... args) {
            if (alive.lock())
                action(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace tk
