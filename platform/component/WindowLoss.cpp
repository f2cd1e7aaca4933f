#include "platform/component/WindowLoss.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <map>
#include <memory>

namespace qorv {
namespace component {

namespace {

struct Watch {
    GdkWindow *window = nullptr; // a reference of ours
    std::function<void()> lost;
    bool gone = false;
};

// By X id; each entry owns its Watch, which the filter and a pending idle call point to.
std::map<unsigned long, std::unique_ptr<Watch>> g_watches;

gboolean RunLost(gpointer data) {
    const unsigned long id = reinterpret_cast<unsigned long>(data);
    const auto found = g_watches.find(id);
    if (found != g_watches.end() && found->second->lost) {
        // The callback may forget the watch.
        const std::function<void()> lost = found->second->lost;
        lost();
    }
    return G_SOURCE_REMOVE;
}

// Sees the window's destruction before GDK handles it (and, for its own windows, warns).
GdkFilterReturn OnEvent(GdkXEvent *native, GdkEvent *, gpointer data) {
    const XEvent *event = static_cast<XEvent *>(native);
    Watch *watch = static_cast<Watch *>(data);
    if (event->type == DestroyNotify && !watch->gone &&
        event->xdestroywindow.window == GDK_WINDOW_XID(watch->window)) {
        watch->gone = true;
        g_idle_add(&RunLost, reinterpret_cast<gpointer>(event->xdestroywindow.window));
    }
    return GDK_FILTER_CONTINUE;
}

} // namespace

bool WindowLoss::Watch(unsigned long window, std::function<void()> lost) {
    if (g_watches.count(window))
        return true;
    GdkDisplay *display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return false;
    GdkWindow *gdkWindow = gdk_x11_window_lookup_for_display(display, window);
    if (!gdkWindow)
        return false;
    if (g_watches.empty())
        gdk_x11_display_error_trap_push(display);
    std::unique_ptr<struct Watch> watch(new struct Watch);
    watch->window = GDK_WINDOW(g_object_ref(gdkWindow));
    watch->lost = std::move(lost);
    gdk_window_add_filter(gdkWindow, &OnEvent, watch.get());
    g_watches[window] = std::move(watch);
    return true;
}

void WindowLoss::Forget(unsigned long window) {
    const auto found = g_watches.find(window);
    if (found == g_watches.end())
        return;
    gdk_window_remove_filter(found->second->window, &OnEvent, found->second.get());
    g_object_unref(found->second->window);
    g_watches.erase(found);
    // The trap holds the errors of the requests sent until now also when they come later.
    if (g_watches.empty())
        gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
}

} // namespace component
} // namespace qorv
