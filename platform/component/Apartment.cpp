#include "platform/component/Apartment.h"
#include <chrono>
#include <glib.h>

namespace qorv {
namespace component {

Apartment::Apartment() : owner_(std::this_thread::get_id()) {}

void Apartment::Pump(int milliseconds) {
    GMainContext *context = g_main_context_default();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        while (g_main_context_iteration(context, FALSE)) {
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        // Wake for new events, at most every few milliseconds so that the time holds.
        const auto nap = left.count() < 5 ? left.count() : 5;
        std::this_thread::sleep_for(std::chrono::milliseconds(nap));
    }
}

} // namespace component
} // namespace qorv
