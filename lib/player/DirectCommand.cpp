/*
 * Times a wait by comparing a stopwatch, restarted by each Wait, with a stored duration that
 * SetTimeAccelerative can shorten while it runs.
 */
#include "player/DirectCommand.h"

namespace qorv {

DirectCommand::DirectCommand() {
    m_timer.Reset();
}

DirectCommand::~DirectCommand() = default;

void DirectCommand::Wait(FLOAT32 seconds) {
    m_duration = seconds;
    m_timer.Reset();
}

bool DirectCommand::GetStatusWait() {
    return m_timer.GetTime() <= m_duration;
}

void DirectCommand::SetTimeAccelerative(FLOAT32 factor) {
    if (factor >= 1.0f) {
        m_duration /= factor;
    }
}

} // namespace qorv
