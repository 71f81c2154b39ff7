/*
 * Lets Tcl and Tk call C++ callables, and ties every command, timer and kept object to an owner,
 * the path of a Tk window. The first registration for a window also installs a handler for its
 * destruction, which cancels the timers, deletes the commands and dooms the kept objects. Commands
 * enter through dispatch and timers through fire_timer, and both run the callable inside guarded,
 * which stops exceptions and counts nesting depth. Doomed objects are deleted only at depth zero,
 * so a callback may destroy its own window. All of this shares one registry without a lock.
 */
#include "tk/callbacks.hpp"

#include "tk/interpreter.hpp"

#include "tk/tcl_tk.hpp"
#include "util/exception_text.hpp"
#include "util/log.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>

namespace tk {

// Tcl holds only the raw address of this state, so the shared reference in the owner's list must
// last for as long as the timer is pending.
struct TimerState {
    Tcl_TimerToken token = nullptr;
    bool idle = false;
    bool pending = false;
    // -1 for an idle call, otherwise the delay asked for.
    int delay_ms = 0;
    Command command;
    std::string owner;
};

namespace {

// Everything one Tk window owns on the C++ side.
struct Owned {
    std::vector<std::string> commands;
    std::vector<std::shared_ptr<TimerState>> timers;
    std::vector<std::shared_ptr<void>> objects;
    // True once the destroy handler is installed, so that a window gets only one. It stays false
    // for the empty owner, whose entry no window's destruction clears.
    bool watching = false;
};

struct Registry {
    std::unordered_map<std::string, Owned> by_owner;
    // Pointers for lookup only: Tcl owns each callable as client data, and delete_command frees
    // it.
    std::unordered_map<std::string, ArgsCommand*> commands;
    std::vector<std::shared_ptr<void>> doomed; // deleted once no callback is running
    // How many guarded actions are on the stack; a callback that runs the event loop can nest
    // others.
    int depth = 0;
    unsigned long next_id = 0;
};

Registry& registry()
{
    static Registry* instance = new Registry; // outlives static destructors that may still touch it
    return *instance;
}

void release_doomed()
{
    auto& reg = registry();
    while (reg.depth == 0 && !reg.doomed.empty()) {
        // The list is emptied before any destructor runs, because a destructor that destroys a
        // window adds to it again; the loop then takes up what was added.
        auto objects = std::move(reg.doomed);
        reg.doomed.clear();
        objects.clear(); // may destroy more windows, which may doom more objects
    }
}

struct DepthGuard {
    DepthGuard() { ++registry().depth; }
    ~DepthGuard()
    {
        if (--registry().depth == 0)
            release_doomed();
    }
};

void fire_timer(ClientData data);

// Harmless on a timer that has fired or was cancelled already. Dropping the command also frees
// whatever it captured, even if a Timer handle still holds the state.
void disarm_timer(TimerState& state)
{
    if (state.pending) {
        if (state.idle)
            Tcl_CancelIdleCall(fire_timer, &state);
        else
            Tcl_DeleteTimerHandler(state.token);
        state.pending = false;
    }
    state.command = nullptr;
}

void fire_timer(ClientData data)
{
    auto* state = static_cast<TimerState*>(data);
    state->pending = false;
    // The command runs from this local, so a callback that cancels its own timer only clears the
    // empty slot in the state, not the function being executed.
    Command command = std::move(state->command);
    state->command = nullptr;
    // The timer is done: forget it, so a window with a clock does not collect one state per tick.
    // `self` keeps the state alive until this call ends.
    std::shared_ptr<TimerState> self;
    auto& reg = registry();
    if (auto it = reg.by_owner.find(state->owner); it != reg.by_owner.end()) {
        auto& timers = it->second.timers;
        auto found = std::find_if(timers.begin(), timers.end(), [&](auto& t) { return t.get() == state; });
        if (found != timers.end()) {
            self = *found;
            timers.erase(found);
        }
    }
    if (command)
        guarded(command);
}

void disarm_owner(const std::string& owner)
{
    auto& reg = registry();
    auto it = reg.by_owner.find(owner);
    if (it == reg.by_owner.end())
        return;
    // The entry leaves the registry before anything is torn down: the steps below can re-enter it,
    // and a new window with the same path must start with a fresh entry.
    Owned owned = std::move(it->second);
    reg.by_owner.erase(it);
    for (auto& timer : owned.timers)
        disarm_timer(*timer);
    for (const std::string& name : owned.commands)
        if (interp())
            Tcl_DeleteCommand(interp(), name.c_str());
    // Not deleted here, since the callback that destroyed the window may be running inside one of
    // these objects.
    for (auto& object : owned.objects)
        reg.doomed.push_back(std::move(object));
    release_doomed();
}

void on_structure_event(ClientData data, XEvent* event)
{
    // StructureNotifyMask also brings moves, resizes and mapping, which must not free the path.
    if (event->type != DestroyNotify)
        return;
    auto* path = static_cast<std::string*>(data);
    std::string owner = *path;
    delete path; // Tk drops its event handlers together with the window
    disarm_owner(owner);
}

// Finds or makes the owner's entry, and throws when a named owner is not an existing window. The
// reference survives the adding of other owners, as unordered_map does not move its elements, but
// not disarm_owner for this one.
Owned& owned_by(std::string_view owner)
{
    auto& reg = registry();
    Owned& owned = reg.by_owner[std::string(owner)];
    if (!owned.watching && !owner.empty() && interp()) {
        Tk_Window window = Tk_NameToWindow(interp(), std::string(owner).c_str(), Tk_MainWindow(interp()));
        if (!window) {
            // Clears the lookup's error message from the interpreter, since the failure is
            // reported by the exception instead.
            Tcl_ResetResult(interp());
            throw Error("no window named \"" + std::string(owner) + "\"");
        }
        Tk_CreateEventHandler(window, StructureNotifyMask, on_structure_event, new std::string(owner));
        owned.watching = true;
    }
    return owned;
}

int dispatch(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[])
{
    auto* command = static_cast<ArgsCommand*>(data);
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
    // Word 0 is the command's own name, so an objc of 3 gives two arguments.
    for (int i = 1; i < objc; ++i)
        args.push_back(from_tcl(objv[i]));
    // Copy the callable: the window (and so this command) may be destroyed while it runs.
    ArgsCommand keep = *command;
    guarded([&] { keep(args); });
    // Tcl gets success even when the callable threw: guarded has already logged the error.
    return TCL_OK;
}

// Tcl calls this whenever the command goes away, and it is the one place where the callable is
// freed. Tcl passes only the pointer, hence the search by value rather than by name.
void delete_command(ClientData data)
{
    auto* command = static_cast<ArgsCommand*>(data);
    auto& commands = registry().commands;
    for (auto it = commands.begin(); it != commands.end(); ++it)
        if (it->second == command) {
            commands.erase(it);
            break;
        }
    delete command;
}

int to_int(const std::string& text)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0' ? static_cast<int>(value) : 0;
}


} // namespace

bool guarded(const std::function<void()>& action)
{
    // Declared outside the try block, so doomed objects are released after the action has unwound
    // and its error has been logged.
    DepthGuard depth;
    try {
        action();
        return true;
    } catch (...) {
        // An action that fails unexpectedly ends without a message box, but not without a trace
        // (unless there is no memory left even for the line: nothing may leave the barrier).
        try {
            util::log_line("an action ended on an error: " + util::current_exception_text());
        } catch (...) {
        }
        return false;
    }
}

std::string register_command(ArgsCommand command, std::string_view owner)
{
    auto& reg = registry();
    std::string name = "::kl::cb" + std::to_string(++reg.next_id);
    // Comes before the allocation, so an owner that does not exist throws with no callable or Tcl
    // command created.
    Owned& owned = owned_by(owner);
    auto* stored = new ArgsCommand(std::move(command));
    Tcl_CreateObjCommand(interp(), name.c_str(), dispatch, stored, delete_command);
    reg.commands[name] = stored;
    owned.commands.push_back(name);
    return name;
}

std::string register_command(Command command, std::string_view owner)
{
    return register_command(ArgsCommand([command = std::move(command)](const std::vector<std::string>&) { command(); }), owner);
}

// The %-fields every binding receives, in the order Event is filled.
static const char* const EVENT_FIELDS[] = { "%x", "%y", "%X", "%Y", "%D", "%w", "%h", "%b", "%s", "%K", "%A", "%W" };

// The owner, not the target, decides how long the handler lives; the target may equally be a
// binding tag.
void bind_event(std::string_view target, std::string_view sequence, Handler handler, std::string_view owner)
{
    std::string name = register_command(
        ArgsCommand([handler = std::move(handler)](const std::vector<std::string>& f) {
            if (f.size() < std::size(EVENT_FIELDS))
                return;
            Event event;
            event.x = to_int(f[0]);
            event.y = to_int(f[1]);
            event.x_root = to_int(f[2]);
            event.y_root = to_int(f[3]);
            event.delta = to_int(f[4]);
            event.width = to_int(f[5]);
            event.height = to_int(f[6]);
            event.button = to_int(f[7]);
            event.state = to_int(f[8]);
            event.keysym = f[9] == "??" ? "" : f[9];
            event.character = f[10] == "??" ? "" : f[10];
            event.widget = f[11];
            handler(event);
        }),
        owner);
    Words script { name };
    for (const char* field : EVENT_FIELDS)
        script.emplace_back(field);
    // The script is our command's name and Tk's own %-fields; Tk quotes each substituted value.
    call({ "bind", target, sequence, Word(script).text() });
}

void bind_wheel(std::string_view target, Handler handler, std::string_view owner)
{
    // Three bindings use the one handler, so they share any state it keeps.
    auto shared = std::make_shared<Handler>(std::move(handler));
    // A delta of 0 is passed on as 0: the windows read it as a step outwards.
    bind_event(target, "<MouseWheel>", [shared](const Event& e) {
        // Only the direction is kept: 30 becomes 120 and -240 becomes -120.
        Event event = e;
        event.delta = e.delta > 0 ? 120 : e.delta < 0 ? -120 : 0;
        (*shared)(event);
    }, owner);
    // X11 reports wheel steps as presses of buttons 4 (up) and 5 (down), which carry no delta.
    bind_event(target, "<Button-4>", [shared](const Event& e) { Event event = e; event.delta = 120; (*shared)(event); }, owner);
    bind_event(target, "<Button-5>", [shared](const Event& e) { Event event = e; event.delta = -120; (*shared)(event); }, owner);
}

bool Timer::pending() const { return m_state && m_state->pending; }

void Timer::cancel()
{
    if (m_state)
        disarm_timer(*m_state);
}

Timer arm_timer(int milliseconds, Command command, std::string_view owner)
{
    Timer timer;
    auto state = std::make_shared<TimerState>();
    state->command = std::move(command);
    state->owner = std::string(owner);
    state->pending = true;
    // A negative delay selects an idle call, which is why after() raises its argument to at least
    // 0: after(-5) is a 0 ms timer.
    state->idle = milliseconds < 0;
    state->delay_ms = state->idle ? -1 : milliseconds;
    if (state->idle)
        Tcl_DoWhenIdle(fire_timer, state.get());
    else
        state->token = Tcl_CreateTimerHandler(milliseconds, fire_timer, state.get());
    owned_by(owner).timers.push_back(state);
    timer.m_state = std::move(state);
    return timer;
}

Timer after(int milliseconds, Command command, std::string_view owner) { return arm_timer(std::max(0, milliseconds), std::move(command), owner); }
Timer after_idle(Command command, std::string_view owner) { return arm_timer(-1, std::move(command), owner); }

void keep_alive_with(std::string_view owner, std::shared_ptr<void> object)
{
    owned_by(owner).objects.push_back(std::move(object));
}

// Lists delays in the order of arming. Cancelled timers stay in the owner's list until the window
// goes, so they are filtered out here.
std::vector<int> pending_timer_delays(std::string_view owner)
{
    std::vector<int> delays;
    auto& reg = registry();
    if (auto it = reg.by_owner.find(std::string(owner)); it != reg.by_owner.end())
        for (const auto& timer : it->second.timers)
            if (timer->pending)
                delays.push_back(timer->delay_ms);
    return delays;
}

void fire_pending_timers(std::string_view owner)
{
    auto& reg = registry();
    auto it = reg.by_owner.find(std::string(owner));
    if (it == reg.by_owner.end())
        return;
    // A copy is needed because fire_timer erases from the owner's list, and a command may destroy
    // the owner. Timers armed by these commands are not in the copy and stay pending.
    std::vector<std::shared_ptr<TimerState>> due;
    for (const auto& timer : it->second.timers)
        if (timer->pending)
            due.push_back(timer);
    for (const auto& timer : due) {
        if (!timer->pending)
            continue; // cancelled by one fired before it
        // Fired by hand below, so Tcl's own handler is removed first; otherwise it would fire
        // again with a state that may be gone.
        if (timer->idle)
            Tcl_CancelIdleCall(fire_timer, timer.get());
        else
            Tcl_DeleteTimerHandler(timer->token);
        fire_timer(timer.get());
    }
}

std::size_t live_callback_count() { return registry().commands.size(); }

std::size_t kept_object_count()
{
    // Doomed objects still count, as they exist until the outermost callback ends.
    std::size_t count = registry().doomed.size();
    for (auto& [owner, owned] : registry().by_owner)
        count += owned.objects.size();
    return count;
}

} // namespace tk
