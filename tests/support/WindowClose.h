#pragma once
// Closing a test program's window as a window manager does: WM_DELETE_WINDOW, which the
// program answers as its own close button (Xvfb runs no window manager to send it); and the
// windows inside one, which another client may send it to.
#include <X11/Xlib.h>

#include <vector>

namespace qorvtest {

inline void SendWindowClose(Display *display, unsigned long window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

//! Every window inside `window`, depth first; empty when it is gone.
inline std::vector<Window> WindowsInside(Display *display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> all;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return all;
    for (unsigned int i = 0; i < count; ++i) {
        all.push_back(children[i]);
        const std::vector<Window> below = WindowsInside(display, children[i]);
        all.insert(all.end(), below.begin(), below.end());
    }
    if (children)
        XFree(children);
    return all;
}

//! The root's windows, besides `window`, that the connection which made `window` made: a
//! toolkit's hidden windows and group leader beside its toplevels. A connection's ids share
//! their bits above the server's client id mask (Xvfb's: the lower 21 bits).
inline std::vector<Window> TopWindowsOfClient(Display *display, Window window) {
    const unsigned long base = window & ~0x1FFFFFUL;
    std::vector<Window> tops;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return tops;
    for (unsigned int i = 0; i < count; ++i)
        if ((children[i] & ~0x1FFFFFUL) == base && children[i] != window)
            tops.push_back(children[i]);
    if (children)
        XFree(children);
    return tops;
}

} // namespace qorvtest
