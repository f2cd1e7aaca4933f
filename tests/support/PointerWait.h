#pragma once
// Tests that click through xdotool: the click goes once the X server has the pointer where it
// was sent (xdotool's own --sync waits for a move, which never comes when it is there already).
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace qorvtest {

//! Waits until the X server has the pointer at (x, y) on the screen; false after `cap`.
inline bool WaitForPointer(Display *display, int x, int y,
                           std::chrono::milliseconds cap = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + cap;
    for (;;) {
        Window root = 0, child = 0;
        int rootX = -1, rootY = -1, winX = 0, winY = 0;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX,
                      &winY, &mask);
        if (rootX == x && rootY == y)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace qorvtest
