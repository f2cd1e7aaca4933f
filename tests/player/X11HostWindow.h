#pragma once
// A host's window for an embedded player: mapped, on an X connection of the host's own, and on
// the server before the player is made.
#include <X11/Xlib.h>

namespace playertest {

class X11HostWindow {
public:
    X11HostWindow(unsigned width, unsigned height) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            return;
        }
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width, height,
                                      0, 0, 0);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~X11HostWindow() {
        if (display_ != nullptr) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
    }
    X11HostWindow(const X11HostWindow &) = delete;
    X11HostWindow &operator=(const X11HostWindow &) = delete;
    //! False when the display could not be opened.
    bool ok() const { return display_ != nullptr; }
    Window window() const { return window_; }

private:
    Display *display_ = nullptr;
    Window window_ = 0;
};

} // namespace playertest
