/*
 * Walks an X server's window tree through Xlib, picking out windows by visibility, owning process
 * and title, and reads the types a window declares. Both public searches go through Find, which
 * silences X errors, interns the atoms once and lets Search::Walk recurse from the top. Ids leave
 * as decimal text, which WindowTypes parses back. ReadyForNextCase polls the same search and
 * touches focus and pointer only once no viewable window is left. A null display gives an empty or
 * false result.
 */
#include "ScreenWindows.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace qorvtest {

namespace {

//! Takes the server's errors for the life of the object: a window may go at any moment.
class QuietErrors {
public:
    explicit QuietErrors(Display *display) : display_(display) {
        // X errors arrive late: this round trip delivers those of earlier requests to the handler
        // they belong to, before the swap.
        XSync(display_, False);
        // The handler is process-wide, not per display, so errors on other connections are dropped
        // too while this object lives.
        previous_ = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~QuietErrors() {
        // Must come before the restore: a BadWindow still under way would otherwise reach the
        // previous handler, and Xlib's default one ends the process.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    QuietErrors(const QuietErrors &) = delete;
    QuietErrors &operator=(const QuietErrors &) = delete;

private:
    Display *display_;
    XErrorHandler previous_;
};

//! A property's items as Xlib hands them over (8-bit items as bytes, 32-bit ones as longs).
struct Property {
    Atom type = None;
    int format = 0;
    std::string bytes;                //!< format 8
    std::vector<unsigned long> longs; //!< format 32
};

//! The property of `type` (AnyPropertyType for any); false when the window has none.
bool ReadProperty(Display *display, Window window, Atom name, Atom type, Property &property) {
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so at most 16384 bytes are read. A property of another type
    // than asked for still succeeds, with its real type and no items.
    if (XGetWindowProperty(display, window, name, 0, 4096, False, type, &property.type,
                           &property.format, &count, &after, &data) != Success ||
        data == nullptr) {
        return false;
    }
    if (property.format == 8) {
        property.bytes.assign(reinterpret_cast<const char *>(data), count);
    } else if (property.format == 32) {
        const unsigned long *items = reinterpret_cast<const unsigned long *>(data);
        property.longs.assign(items, items + count);
    }
    XFree(data);
    return property.type != None;
}

// One search's filters and results: a pid of 0 or less, or a null title, switches that filter off.
struct Search {
    Display *display;
    long pid;
    const std::string *title;
    bool viewableOnly;
    Atom netPid, netName, utf8;
    std::vector<std::string> found;

    bool Titled(Window window) const {
        Property name;
        if (ReadProperty(display, window, netName, utf8, name) && name.bytes == *title)
            return true;
        // Reached also when _NET_WM_NAME exists but differs, so a match on either name is enough.
        Property old;
        return ReadProperty(display, window, XA_WM_NAME, AnyPropertyType, old) && old.format == 8 &&
               old.bytes == *title;
    }
    bool Matches(Window window) const {
        XWindowAttributes attributes;
        // IsViewable needs every ancestor mapped as well; a zero return means the window has gone.
        if (viewableOnly && (XGetWindowAttributes(display, window, &attributes) == 0 ||
                             attributes.map_state != IsViewable))
            return false;
        if (pid > 0) {
            Property owner;
            // The empty check matters: a _NET_WM_PID that is not a CARDINAL reads as true with no
            // items.
            if (!ReadProperty(display, window, netPid, XA_CARDINAL, owner) || owner.longs.empty() ||
                static_cast<long>(owner.longs[0]) != pid)
                return false;
        }
        return title == nullptr || Titled(window);
    }
    void Walk(Window parent) {
        Window root = 0, up = 0;
        Window *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, parent, &root, &up, &children, &count) == 0)
            return;
        // Copied so that Xlib's list is freed before the recursion, not held at every level.
        const std::vector<Window> below(children, children + count);
        if (children != nullptr)
            XFree(children);
        // Only descendants are tested, never the starting window. A child that fails the filters
        // is still walked, since a match may lie deeper.
        for (Window child : below) {
            if (Matches(child))
                found.push_back(std::to_string(child));
            Walk(child);
        }
    }
};

} // namespace

namespace {

std::vector<std::string> Find(Display *display, Window top, long pid, const std::string *title,
                              bool viewableOnly) {
    if (display == nullptr)
        return {};
    const QuietErrors quiet(display);
    Search search{display,
                  pid,
                  title,
                  viewableOnly,
                  XInternAtom(display, "_NET_WM_PID", False),
                  XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False),
                  {}};
    search.Walk(top != 0 ? top : DefaultRootWindow(display));
    return search.found;
}

} // namespace

std::vector<std::string> ViewableWindows(Display *display, long pid, const std::string *title) {
    return Find(display, 0, pid, title, true);
}

std::vector<std::string> TitledWindows(Display *display, const std::string &title,
                                       unsigned long top) {
    return Find(display, top, 0, &title, false);
}

bool ReadyForNextCase(Display *display, int waitMs) {
    if (display == nullptr)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!ViewableWindows(display).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Looked at afresh, because the loop also ends on the deadline.
    if (!ViewableWindows(display).empty())
        return false;
    const Window root = DefaultRootWindow(display);
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XWarpPointer(display, None, root, 0, 0, 0, 0, DisplayWidth(display, DefaultScreen(display)) / 2,
                 DisplayHeight(display, DefaultScreen(display)) / 2);
    // Waits until the server has handled the focus and pointer requests, so the next case starts
    // after them.
    XSync(display, False);
    return true;
}

std::vector<std::string> WindowTypes(Display *display, const std::string &window) {
    std::vector<std::string> names;
    if (display == nullptr)
        return names;
    // Text without a number gives 0, which names no window, so the result is empty.
    const Window id = std::strtoul(window.c_str(), nullptr, 10);
    const QuietErrors quiet(display);
    Property types;
    // The return value can be ignored: on failure longs stays empty and the loop adds nothing.
    ReadProperty(display, id, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, types);
    for (unsigned long atom : types.longs) {
        char *name = XGetAtomName(display, static_cast<Atom>(atom));
        if (name != nullptr) {
            names.push_back(name);
            XFree(name);
        }
    }
    return names;
}

} // namespace qorvtest
