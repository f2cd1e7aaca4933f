#pragma once
// The apartment rule: an object belongs to the thread that made it. Hosts run the GLib default
// main context on that thread; a bare Xlib host calls Pump in its own loop.
#include "platform/component/Export.h"
#include <thread>

namespace qorv {
namespace component {

class VYN_COMPONENT_API Apartment {
public:
    //! Remembers the calling thread as the owner.
    Apartment();
    //! True on the thread that made this object; a component answers RPC_E_WRONG_THREAD
    //! otherwise and does nothing.
    bool OnOwnerThread() const { return std::this_thread::get_id() == owner_; }

    //! Runs the GLib default main context for about `milliseconds` (0: only what is ready).
    static void Pump(int milliseconds);

private:
    std::thread::id owner_;
};

} // namespace component
} // namespace qorv
