/*
 * Returns a playback channel to idle; speed and roundsLeft go to 1, since 0 rounds would mean
 * playing for ever.
 */
#include "character/MocapChannel.h"

namespace qorv {

void MocapChannel::Reset() {
    start = playing = mixing = blendingIn = 0;
    motion = nullptr;
    sample.Reset();
    duration = elapsed = rootScale = 0.0f;
    speed = 1.0f;
    prevRootX = prevRootY = prevRootZ = 0.0f;
    deltaX = deltaZ = 0.0f;
    timer.Reset();
    startRootHeight = 0.0f;
    fromFrame = toFrame = 0;
    yDiff = 0;
    roundsLeft = 1;
}

} // namespace qorv
