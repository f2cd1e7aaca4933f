#include "foundation/CaughtCall.h"

#include <cxxabi.h>

#include <exception>
#include <new>

#include "foundation/Log.h"
#include "foundation/QorvException.h"

namespace qorv {

void TellCaught(const char *what) {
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
        Log(__FILE__, __LINE__)(1, "QorvPlayer: %s failed: %s. It has no effect; the show goes on.",
                                what != nullptr ? what : "a call", text);
    } catch (...) {
    }
}

} // namespace qorv
