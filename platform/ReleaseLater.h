#pragma once
// Big blocks let go off the thread that draws: giving hundreds of MB back to the system (or
// closing the last descriptor of a big file that is already removed) takes a frame's time.
#include <memory>

namespace qorv {
namespace platform {

//! Drops `held` (its object is deleted when this was the last reference) on the process's
//! LaterWork thread, which the caller does not wait for and which ends (having dropped
//! everything it was given) at exit or when this module is unloaded; where that thread cannot
//! be had, now. Only for objects whose end touches nothing another thread uses (memory, a
//! descriptor, a file of ours).
void ReleaseLater(std::shared_ptr<void> held);

} // namespace platform
} // namespace qorv
