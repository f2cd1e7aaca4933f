#pragma once
// Closing a test program's window as a window manager does: WM_DELETE_WINDOW, which the
// program answers as its own close button (Xvfb runs no window manager to send it).
#include <X11/Xlib.h>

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

} // namespace qorvtest
