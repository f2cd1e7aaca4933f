#include "foundation/CaughtCall.h"

#include <cxxabi.h>

#include <exception>
#include <new>

#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "platform/ThreadEntry.h"

namespace qorv {

namespace {

// One ERROR line for the exception being handled: "QorvPlayer: WHAT failed: WHY." and `after`.
void TellHandled(const char *what, const char *after) {
    // No copy: a text of its own would need memory when none may be left.
    const char *text = nullptr;
    try {
        throw;
    } catch (const abi::__forced_unwind &) {
        throw; // a cancelled thread ends as it must
    } catch (const std::bad_alloc &) {
        text = "out of memory";
    } catch (const QorvException &caught) {
        text = caught.GetMessage() != nullptr ? caught.GetMessage() : "";
    } catch (const std::exception &caught) {
        text = caught.what();
    } catch (...) {
        text = "an unknown exception";
    }
    // Telling must not throw either: with no memory left, the line is lost, not the host.
    try {
        Log(__FILE__, __LINE__)(1, "QorvPlayer: %s failed: %s. %s",
                                what != nullptr ? what : "a call", text, after);
    } catch (...) {
    }
}

// A thread's work (or a piece of it) that threw: it ends, the rest goes on.
void TellWorkCaught(const char *work) {
    TellHandled(work, "That work ends; the show goes on.");
}

// Every thread of the engine goes through the platform's one entry, which tells here.
const bool g_workTellerSet = (platform::SetWorkFailureTeller(&TellWorkCaught), true);

} // namespace

void TellCaught(const char *what) {
    TellHandled(what, "It has no effect; the show goes on.");
}

} // namespace qorv
