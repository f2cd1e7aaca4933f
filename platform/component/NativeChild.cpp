#include "platform/component/NativeChild.h"
#include "platform/component/WindowLoss.h"
#include <algorithm>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/nativewin.h>

namespace qorv {
namespace component {

namespace {
int Clamp(int32_t size) {
    return std::max(1, std::min(8192, static_cast<int>(size)));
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
