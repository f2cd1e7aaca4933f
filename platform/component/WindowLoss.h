#pragma once
// Windows of ours that another client may destroy (the host's window, and ours inside it with
// it): GDK ends the process with status 1 at the first X error it did not expect, and every
// request the toolkit still has under way or makes afterwards on the windows that are gone
// meets one, so no trap pushed after the loss is seen would do. While a window is watched, a
// GDK error trap holds every X error of the toolkit's display; the errors of other displays
// go where they went. UI thread only.
#include <functional>

namespace qorv {
namespace component {

class WindowLoss {
public:
    //! Watches `window`, an X11 window of GDK's default display that GDK knows (its own, or
    //! one it wraps); `lost` runs once from the GLib default main context after another client
    //! destroyed it (may be empty). A window watched already keeps its first watch. False when
    //! GDK does not know the window.
    static bool Watch(unsigned long window, std::function<void()> lost);
    //! Ends the watch: call it before destroying the window yourself. The trap goes with the
    //! last watch. Unknown windows are ignored.
    static void Forget(unsigned long window);
};

} // namespace component
} // namespace qorv
