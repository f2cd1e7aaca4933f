/*
 * Works out screen positions for the capture windows. X11WindowOf and ScreenRectOfWindow use GDK's
 * X11 calls to get from a widget to a window id and from an id, even another process's, to a
 * rectangle. The remaining functions are mostly arithmetic on rectangles: centring on an owner,
 * with the first display as fallback, or trying places around the picture in a fixed order.
 */
#include "frontend/ui/OwnerPlacement.h"

#include <algorithm>
#include <cstdint>

#include <wx/display.h>
#include <wx/window.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace qorvpl {

std::uintptr_t X11WindowOf(wxWindow *window) {
    GtkWidget *widget = window != nullptr ? window->GetHandle() : nullptr;
    GdkWindow *gdkWindow = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    // Under another GDK backend, such as Wayland, there is no X11 id to give.
    if (gdkWindow == nullptr || !GDK_IS_X11_WINDOW(gdkWindow))
        return 0;
    return static_cast<std::uintptr_t>(gdk_x11_window_get_xid(gdkWindow));
}

bool ScreenRectOfWindow(std::uintptr_t window, wxRect &rect) {
    if (window == 0)
        return false;
    GdkDisplay *display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
        return false;
    // The owner may belong to another client and may be gone: its errors are trapped.
    gdk_x11_display_error_trap_push(display);
    GdkWindow *gdkWindow =
        gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(window));
    bool found = false;
    if (gdkWindow != nullptr) {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gdkWindow, &x, &y);
        rect = wxRect(x, y, gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow));
        g_object_unref(gdkWindow);
        found = rect.width > 0 && rect.height > 0;
    }
    // Popping the trap also waits for the X server, so an error from the calls above is caught
    // here; rect may be written already and must not be used after false.
    if (gdk_x11_display_error_trap_pop(display) != 0)
        return false;
    return found;
}

// An owner at x 100, 800 wide, gives a 360 wide window x = 100 + 440 / 2 = 320. A larger window
// starts left of or above the owner.
wxPoint CentredOn(const wxRect &owner, const wxSize &size) {
    return wxPoint(owner.x + (owner.width - size.x) / 2, owner.y + (owner.height - size.y) / 2);
}

wxRect OwnerRectOrScreen(std::uintptr_t window) {
    wxRect rect;
    if (ScreenRectOfWindow(window, rect))
        return rect;
    return wxDisplay(0u).GetGeometry();
}

namespace {

const int kClearance = 8; // pixels between the panel and what it keeps clear of

//! `r` moved the least so that it lies on `screen` (its top left corner on it when it is the
//! larger).
wxRect KeptOn(wxRect r, const wxRect &screen) {
    // GetRight is the last column inside, hence the + 1: on a screen from 0, 1920 wide, a 300 wide
    // panel at 1800 moves to 1620. The outer max wins when the panel is too large.
    r.x = std::max(screen.x, std::min(r.x, screen.GetRight() + 1 - r.width));
    r.y = std::max(screen.y, std::min(r.y, screen.GetBottom() + 1 - r.height));
    return r;
}

std::int64_t Covered(const wxRect &a, const wxRect &b) {
    const wxRect both = a.Intersect(b);
    return both.IsEmpty() ? 0 : std::int64_t(both.width) * both.height;
}

} // namespace

wxPoint BesidePicture(const wxRect &picture, const wxRect &main, const wxRect &screen,
                      const wxSize &size) {
    const int underPicture = picture.x + (picture.width - size.x) / 2;
    // Outside the main window first: there the panel hides none of its controls either.
    const wxPoint outside[] = {
        {underPicture, main.GetBottom() + 1 + kClearance},
        {main.GetRight() + 1 + kClearance, picture.y},
        {main.x - kClearance - size.x, picture.y},
        {underPicture, main.y - kClearance - size.y},
    };
    const wxPoint inside[] = {
        {underPicture, picture.GetBottom() + 1 + kClearance},
        {picture.GetRight() + 1 + kClearance, picture.y},
        {picture.x - kClearance - size.x, picture.y},
        {underPicture, picture.y - kClearance - size.y},
    };
    // KeptOn can push a place back over the main window, so each is tested after the move.
    for (const wxPoint &at : outside) {
        const wxRect r = KeptOn(wxRect(at, size), screen);
        if (!r.Intersects(main) && !r.Intersects(picture))
            return r.GetPosition();
    }
    wxRect best;
    std::int64_t bestCovered = -1;
    for (const wxPoint &at : inside) {
        const wxRect r = KeptOn(wxRect(at, size), screen);
        const std::int64_t covered = Covered(r, picture);
        // A bestCovered of -1 stands for nothing chosen yet. The strict comparison keeps the
        // earlier place on a tie.
        if (bestCovered < 0 || covered < bestCovered) {
            best = r;
            bestCovered = covered;
        }
    }
    return best.GetPosition();
}

} // namespace qorvpl
