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

// Holds at most one window and destroys it when it goes: at the end of its scope, or when another
// window (or none) is moved in. Moving out leaves the source empty, so a window is destroyed once.
template <class W>
class ScopedWindow : public W {
public:
    ScopedWindow() = default;
    explicit ScopedWindow(W window) : W(std::move(window)) {}
    ScopedWindow(ScopedWindow&& other) noexcept : W(other.release()) {}
    ScopedWindow& operator=(ScopedWindow&& other) noexcept
    {
        if (this != &other) {
            destroy_held();
            static_cast<W&>(*this) = other.release();
        }
        return *this;
    }
    ~ScopedWindow() { destroy_held(); }

    // Gives up the window without destroying it.
    W release() noexcept
    {
        W held = std::move(static_cast<W&>(*this));
        static_cast<W&>(*this) = W();
        return held;
    }

private:
    void destroy_held() noexcept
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
