/*
 * Plays the source side of an XDND drop on its own X connection and thread, while the calling
 * thread keeps the target's event loop running. The client finds the drop-aware window, claims the
 * selection, sends enter and position, then reacts to status, data requests and finished as they
 * arrive. Three atomic flags order the threads: `over` ends the conversation, `released` lets the
 * client destroy its window, and `done` says it no longer needs the loop. The client writes the
 * outcome, and the caller returns it only after the thread has been joined.
 */
#include "xdnd_source.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <poll.h>
#include <thread>

namespace testing_support {
namespace {

constexpr long XDND_VERSION = 5;

struct Atoms {
    Atom aware, selection, enter, position, status, leave, drop, finished, copy, uri_list;
    explicit Atoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False))
        , selection(XInternAtom(d, "XdndSelection", False))
        , enter(XInternAtom(d, "XdndEnter", False))
        , position(XInternAtom(d, "XdndPosition", False))
        , status(XInternAtom(d, "XdndStatus", False))
        , leave(XInternAtom(d, "XdndLeave", False))
        , drop(XInternAtom(d, "XdndDrop", False))
        , finished(XInternAtom(d, "XdndFinished", False))
        , copy(XInternAtom(d, "XdndActionCopy", False))
        , uri_list(XInternAtom(d, "text/uri-list", False))
    {
    }
};

// A missing property still returns Success, with type None (0), so the type decides and not the
// return code. One unit of data is enough for that.
bool has_property(Display* d, Window w, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) != Success)
        return false;
    if (data)
        XFree(data);
    return type != 0;
}

// The window that announced itself drop-aware: `w` or one of its ancestors.
Window aware_window(Display* d, Window w, Atom aware)
{
    while (w) {
        if (has_property(d, w, aware))
            return w;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        // The climb stops below the root, so a property on the root is not taken for an
        // ancestor's. When `w` is the root itself its parent is 0, which ends the loop instead.
        if (parent == root)
            return 0;
        w = parent;
    }
    return 0;
}

// Format 32 data travels in longs, whatever their width. With an empty event mask the server
// delivers the message to the client that created `target`. The flush is needed because the
// request would otherwise wait in Xlib's buffer.
void send(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &event);
    XFlush(d);
}

// Errors on the source's own connection (a requestor window gone before its answer) are ignored;
// every other display's go on to the handler the toolkit installed.
Display* g_source_display = nullptr;
XErrorHandler g_previous_handler = nullptr;
// Xlib has one error handler for the whole process, so the display is what tells the source's
// errors from the toolkit's.
int source_errors(Display* display, XErrorEvent* error)
{
    if (display == g_source_display)
        return 0;
    return g_previous_handler ? g_previous_handler(display, error) : 0;
}

// Runs on the client thread. An early return needs no more than a failure text, because the
// caller's lambda sets `over` and `done` after it.
void converse(Window tk_window, int x, int y, const std::string& uri_list, XdndOutcome& outcome, std::atomic<bool>& over,
    const std::atomic<bool>& released)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        outcome.failure = "cannot open the display";
        return;
    }
    g_source_display = d;
    Atoms atoms(d);
    const Window target = aware_window(d, tk_window, atoms.aware);
    if (!target) {
        outcome.failure = "no drop-aware window above the target";
        over = true;
        XCloseDisplay(d);
        g_source_display = nullptr;
        return;
    }
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // The selection is owned before the first message, because the target fetches the data through
    // it and may ask at once.
    XSetSelectionOwner(d, atoms.selection, source, CurrentTime);
    // The protocol version sits in the top byte: 5 << 24 is 0x05000000. The low bit stays 0, which
    // says that the offered types are all in the message itself, here one.
    send(d, target, atoms.enter, static_cast<long>(source), XDND_VERSION << 24, static_cast<long>(atoms.uri_list), 0, 0);
    // The screen point is packed into one long, x in the high half: (300, 200) becomes 300 * 65536
    // + 200 = 19661000.
    send(d, target, atoms.position, static_cast<long>(source), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
        static_cast<long>(atoms.copy));

    bool dropped = false;
    // This one deadline covers the conversation and the wait for `released` together, so the loop
    // ends even if the caller stops pumping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // After the conversation the source window stays, as a file manager's does, until the program
    // has handled every message of it: the target may still look at the window, and an X error about
    // a window gone would end the test process.
    for (;;) {
        if (outcome.finished || !outcome.failure.empty())
            over = true;
        if (released || std::chrono::steady_clock::now() >= deadline)
            break;
        // The wait lasts at most 20 ms, so that `released` and the deadline are looked at again
        // even when the target sends nothing.
        if (!XPending(d)) {
            pollfd fd { ConnectionNumber(d), POLLIN, 0 };
            poll(&fd, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(d, &event);
        // Only the first status counts. `dropped` keeps a later one from sending a second drop or
        // changing `accepted`. Bit 0 is the answer: 3 accepts, 2 refuses.
        if (event.type == ClientMessage && event.xclient.message_type == atoms.status && !dropped) {
            outcome.accepted = event.xclient.data.l[1] & 1;
            dropped = true;
            if (outcome.accepted) {
                send(d, target, atoms.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
            } else {
                send(d, target, atoms.leave, static_cast<long>(source), 0, 0, 0, 0);
                outcome.failure = "the target refused the drop";
            }
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished && !outcome.finished) {
            outcome.finished = true;
            // An action atom of 0 names no action, and the outcome's text then stays empty.
            if (event.xclient.data.l[2]) {
                char* name = XGetAtomName(d, static_cast<Atom>(event.xclient.data.l[2]));
                outcome.action = name ? name : "";
                if (name)
                    XFree(name);
            }
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that the conversion was refused. It stays so for a target
            // other than the URI list, and the reply is sent either way, so the requestor is not
            // left waiting.
            reply.xselection.property = None;
            if (request.target == atoms.uri_list) {
                XChangeProperty(d, request.requestor, request.property, atoms.uri_list, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uri_list.data()), static_cast<int>(uri_list.size()));
                reply.xselection.property = request.property;
                outcome.served = true;
            }
            XSendEvent(d, request.requestor, False, NoEventMask, &reply);
            XFlush(d);
        }
    }
    // `released` follows `over`, which needs a finish or a failure, so having neither here means
    // that the deadline passed.
    if (!outcome.finished && outcome.failure.empty())
        outcome.failure = "no answer from the target within 10 seconds";
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    g_source_display = nullptr;
}

} // namespace

XdndOutcome xdnd_drop(unsigned long target, int root_x, int root_y, const std::string& uri_list, void (*pump)())
{
    XdndOutcome outcome;
    std::atomic<bool> over = false, released = false, done = false;
    // Installed before the thread starts, so that the client's first request is already covered.
    g_previous_handler = XSetErrorHandler(source_errors);
    {
        std::jthread client([&] {
            converse(static_cast<Window>(target), root_x, root_y, uri_list, outcome, over, released);
            over = true;
            done = true;
        });
        while (!over)
            pump();
        for (int round = 0; round < 100; ++round)
            pump(); // the program's last answers and looks at the source
        released = true;
        // Joining blocks this thread, so the program's events are served until the client has
        // closed its connection.
        while (!done)
            pump();
    }
    // Put back only after the join, since the source's connection could raise errors until it was
    // closed.
    XSetErrorHandler(g_previous_handler);
    return outcome;
}

} // namespace testing_support
