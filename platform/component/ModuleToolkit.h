#pragma once
// The GUI toolkit (wxWidgets on GTK, X11 only) inside a component module. A wx host's own
// application is reused; otherwise a private one is started without ever running wx's main
// loop: the host's thread runs the GLib default main context, which drives GTK.
#include <cstdint>

namespace qorv {
namespace component {

class ModuleToolkit {
public:
    //! Makes sure the toolkit runs; S_OK, or E_FAIL with one line on stderr when there is no X11
    //! display.
    static int32_t Ensure();
};

} // namespace component
} // namespace qorv
