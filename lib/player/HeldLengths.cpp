#include "player/HeldLengths.h"

#include <cmath>

namespace qorv {

void HeldLengths::Started(const void *object, E_HELD_ACTION kind, double seconds, double now) {
    // Not a number lasts as long as no end is known: for ever.
    const double at = std::isnan(seconds) ? HUGE_VAL : now + seconds;
    for (End &end : m_ends) {
        if (end.object == object && end.kind == kind) {
            end.at = at;
            return;
        }
    }
    m_ends.push_back({object, kind, at});
}

double HeldLengths::Left(const void *object, E_HELD_ACTION kind, double now) const {
    for (const End &end : m_ends) {
        if (end.object == object && end.kind == kind)
            return end.at > now ? end.at - now : 0.0;
    }
    return 0.0;
}

} // namespace qorv
