#include "platform/component/NativeChild.h"
#include "platform/component/WindowLoss.h"
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <algorithm>
#include <set>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/nativewin.h>

// Xlib's hook for converting an event as it is read; its header (Xlibint.h) is Xlib's own
// inside, whose macros would reach every file compiled with this one.
extern "C" Bool (*XESetWireToEvent(Display *, int,
                                   Bool (*)(Display *, XEvent *, xEvent *)))(Display *, XEvent *,
                                                                             xEvent *);

namespace qorv {
namespace component {

namespace {
int Clamp(int32_t size) {
    return std::max(1, std::min(8192, static_cast<int>(size)));
}

// A close message (WM_DELETE_WINDOW) is the window manager's, for a toplevel; to the control's
// windows it comes from another client, and GTK would destroy the widget of any child window
// it names. GDK handles it before any filter of ours, so it is dropped as Xlib reads it: the
// containers' windows and their children never see one.
using WireToEvent = Bool (*)(Display *, XEvent *, xEvent *);
WireToEvent g_clientMessageWire = nullptr;
Display *g_toolkitDisplay = nullptr;
Atom g_protocols = None;
Atom g_deleteWindow = None;
std::set<GdkWindow *> g_containers;

// Runs inside Xlib with the display locked: it makes no X request.
Bool ConvertClientMessage(Display *display, XEvent *event, xEvent *wire) {
    if (!g_clientMessageWire(display, event, wire))
        return False;
    if (display != g_toolkitDisplay || event->xclient.format != 32 ||
        event->xclient.message_type != g_protocols ||
        static_cast<Atom>(event->xclient.data.l[0]) != g_deleteWindow)
        return True;
    // Up the toolkit's own tree: in a toolkit host the container is a child of the host's
    // windows, not a toplevel.
    GdkWindow *window =
        gdk_x11_window_lookup_for_display(gdk_display_get_default(), event->xclient.window);
    for (; window; window = gdk_window_get_parent(window))
        if (g_containers.count(window))
            return False;
    return True;
}

void DropCloseMessagesOf(GdkWindow *container) {
    GdkDisplay *display = gdk_window_get_display(container);
    if (g_clientMessageWire == nullptr) {
        g_toolkitDisplay = GDK_DISPLAY_XDISPLAY(display);
        g_protocols = gdk_x11_get_xatom_by_name_for_display(display, "WM_PROTOCOLS");
        g_deleteWindow = gdk_x11_get_xatom_by_name_for_display(display, "WM_DELETE_WINDOW");
        g_clientMessageWire =
            XESetWireToEvent(g_toolkitDisplay, ClientMessage, &ConvertClientMessage);
    }
    g_containers.insert(container);
}

// The container is a toolkit toplevel that lives inside the host's window.
class HostedContainer : public wxNativeContainerWindow {
public:
    explicit HostedContainer(GdkWindow *parent) : wxNativeContainerWindow(parent) {
        // A close message (WM_DELETE_WINDOW, which the toplevel advertises) comes from another
        // client: the window goes only when the host closes the control.
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent &event) {
            if (event.CanVeto())
                event.Veto();
        });
        // GTK destroys a toplevel whose window another client destroyed, under wx, which
        // then touches a freed widget: the widget stays until the control closes.
        if (GetHandle())
            g_signal_connect(GetHandle(), "destroy-event", G_CALLBACK(&KeepWidget), nullptr);
    }
    static gboolean KeepWidget(GtkWidget *, GdkEvent *, gpointer) { return TRUE; }
    // The host's window was destroyed by another client: the object stays until the control
    // closes (by default it would delete itself under the control's feet).
    void OnNativeDestroyed() override {}
};
} // namespace

NativeChild::~NativeChild() {
    Destroy();
}

bool NativeChild::Create(unsigned long parent, const Rect &rect) {
    Destroy();
    GdkDisplay *display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return false;
    gdk_x11_display_error_trap_push(display);
    GdkWindow *foreign = gdk_x11_window_foreign_new_for_display(display, parent);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (!foreign)
        return false;
    container_ = new HostedContainer(foreign);
    if (!container_->GetHandle()) {
        container_->Destroy();
        container_ = nullptr;
        return false;
    }
    Move(rect);
    container_->Show();
    watched_ = XWindow();
    WindowLoss::Watch(watched_, nullptr);
    closeDropped_ = gtk_widget_get_window(container_->GetHandle());
    DropCloseMessagesOf(static_cast<GdkWindow *>(closeDropped_));
    return true;
}

wxWindow *NativeChild::Container() const {
    return container_;
}

unsigned long NativeChild::XWindow() const {
    if (!container_)
        return 0;
    GdkWindow *window = gtk_widget_get_window(container_->GetHandle());
    return window ? GDK_WINDOW_XID(window) : 0;
}

void NativeChild::Move(const Rect &rect) {
    if (!container_)
        return;
    const int width = Clamp(rect.width);
    const int height = Clamp(rect.height);
    container_->SetSize(width, height);
    // The container's window is a child of the host's now: place it with X itself.
    GdkWindow *window = gtk_widget_get_window(container_->GetHandle());
    if (window)
        gdk_window_move_resize(window, rect.x, rect.y, width, height);
    // No window manager configures a window inside another program's window: lay out the
    // toolkit's children here, as a configure event would.
    GtkAllocation allocation = {0, 0, width, height};
    gtk_widget_size_allocate(container_->GetHandle(), &allocation);
}

void NativeChild::Destroy() {
    if (!container_)
        return;
    g_containers.erase(static_cast<GdkWindow *>(closeDropped_));
    closeDropped_ = nullptr;
    // Children first: the container's own destruction would wait for wx's idle time.
    container_->DestroyChildren();
    delete container_;
    container_ = nullptr;
    // After the destruction: its requests on windows that may be gone stay under the trap.
    WindowLoss::Forget(watched_);
    watched_ = 0;
}

} // namespace component
} // namespace qorv
