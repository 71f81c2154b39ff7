#pragma once
// C++ callbacks reached from Tk: commands (buttons, scales, window-manager protocols), event bindings
// and timers. Each is tied to the Tk window that owns it and is disarmed when that window is destroyed.
// Every call runs behind one exception barrier: an exception ends that action and nothing else, and
// leaves one line on standard error (util::log_line).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

class Widget;

// What a bound event reports; fields the event does not carry are 0 or empty.
struct Event {
    int x = 0, y = 0;           // relative to the widget
    int x_root = 0, y_root = 0; // relative to the screen
    int delta = 0;              // wheel: positive away from the user, in multiples of 120
    int width = 0, height = 0;  // <Configure>
    int button = 0;
    int state = 0;
    std::string keysym;
    std::string character;
    std::string widget; // path of the window the event happened in
};

using Command = std::function<void()>;
using Handler = std::function<void(const Event&)>;
using ArgsCommand = std::function<void(const std::vector<std::string>& args)>;

// Registers a Tcl command that calls `command` with the words it is given, deleted when `owner` is
// destroyed (an empty owner: when the process ends). Returns the command's name.
std::string register_command(ArgsCommand command, std::string_view owner);
std::string register_command(Command command, std::string_view owner);

// Binds `handler` to `sequence` on a window, a canvas item or a bind tag. The Tcl side holds only the
// command's name and Tk's %-fields, never our text.
void bind_event(std::string_view target, std::string_view sequence, Handler handler, std::string_view owner);
// The mouse wheel arrives as <MouseWheel> on some systems and as <Button-4>/<Button-5> on X11; the
// handler sees both as one event with delta +120 (away from the user) or -120; a <MouseWheel> whose
// delta is 0 arrives with delta 0.
void bind_wheel(std::string_view target, Handler handler, std::string_view owner);

// A one-shot timer on the event thread; cancelled when `owner` is destroyed.
class Timer {
public:
    Timer() = default;
    bool pending() const;
    void cancel();

private:
    friend Timer arm_timer(int milliseconds, Command command, std::string_view owner);
    std::shared_ptr<struct TimerState> m_state;
};
Timer after(int milliseconds, Command command, std::string_view owner);
Timer after_idle(Command command, std::string_view owner);
// The one way timers are made: after `milliseconds`, or at the next idle moment when it is negative.
Timer arm_timer(int milliseconds, Command command, std::string_view owner);

// Keeps `object` alive exactly as long as the Tk window `owner`. When the window is destroyed while a
// callback is running, the object is deleted only once every callback has returned, so a method that
// ran a nested event loop can still ask whether its window exists and return.
void keep_alive_with(std::string_view owner, std::shared_ptr<void> object);

// Runs `action` behind the exception barrier, as every callback does; returns false when it threw.
bool guarded(const std::function<void()>& action);

// The delays of the timers `owner` has pending, in milliseconds (-1: at the next idle moment), in the
// order they were armed; for tests of a window's pace, which no clock can check.
std::vector<int> pending_timer_delays(std::string_view owner);
// Runs now, once each, the timers `owner` has pending, as if their time had come; for tests that step
// a window's animation one tick at a time. Timers they arm are left pending.
void fire_pending_timers(std::string_view owner);

// Number of live C++ callbacks and kept objects, for tests of the lifetime rules.
std::size_t live_callback_count();
std::size_t kept_object_count();

} // namespace tk
