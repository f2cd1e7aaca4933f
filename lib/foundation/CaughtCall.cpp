#include "foundation/CaughtCall.h"

#include <cxxabi.h>

#include <exception>
#include <new>

#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "platform/ThreadEntry.h"

namespace qorv {

namespace {

// One ERROR line for the exception being handled, naming `what`: a call or a line, which has no
// effect, or a thread's work (`work`), which ends there.
void TellHandled(const char *what, bool work) {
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
        if (work) {
            Log(__FILE__, __LINE__)(1,
                                    "QorvPlayer: %s failed: %s. That work ends; the show goes on.",
                                    what != nullptr ? what : "a thread", text);
        } else {
            Log(__FILE__,
                __LINE__)(1, "QorvPlayer: %s failed: %s. It has no effect; the show goes on.",
                          what != nullptr ? what : "a call", text);
        }
    } catch (...) {
    }
}

// A thread's work (or a piece of it) that threw: it ends, the rest goes on.
void TellWorkCaught(const char *work) {
    TellHandled(work, true);
}

// Every thread of the engine goes through the platform's one entry, which tells here.
const bool g_workTellerSet = (platform::SetWorkFailureTeller(&TellWorkCaught), true);

} // namespace

void TellCaught(const char *what) {
    TellHandled(what, false);
}

} // namespace qorv
